#include "commands/image_store.hpp"

#include <string_view>

#include "redaction/image_encoding.hpp"

namespace murkline::app {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string png_bytes_data_url(std::span<const std::uint8_t> png) {
    return "data:image/png;base64," + base64_encode(png);
}

murkline::Result<std::vector<std::uint8_t>> encode_png_bytes(const RgbPixmap& image) {
    auto encoded = encode_image(image, /*as_jpeg=*/false, 1.0);
    if (!encoded) return murkline::make_error(export_error_message(encoded.error()));
    return std::move(encoded.value());
}

murkline::Result<std::string> png_data_url(const RgbPixmap& image) {
    auto png = encode_png_bytes(image);
    if (!png) return murkline::make_error(png.error());
    return png_bytes_data_url(*png);
}

std::uint64_t store_new_image(SessionState& session, RgbPixmap image, std::optional<std::string> source_path) {
    session.revision += 1;
    session.image = std::move(image);
    session.source_path = std::move(source_path);
    session.ocr_cache.reset();
    return session.revision;
}

}  // namespace murkline::app
