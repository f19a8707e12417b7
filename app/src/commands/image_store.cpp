/*
 * Turns PNG bytes into what the page loads: a base64 data URL when it fits the configured route's
 * limit, otherwise a random address whose bytes wait in a per-kind slot until one fetch takes them
 * or drop_page_image clears them. Each kind holds at most one waiting image, and a newer one
 * replaces it. store_new_image is the step that swaps the session's image and raises its revision.
 */
#include "commands/image_store.hpp"

#include <string_view>

#include "common/random.hpp"
#include "redaction/image_encoding.hpp"

namespace murkline::app {
namespace {

constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

// Length of the data URL without encoding it: 100 PNG bytes give 34 groups of four characters, so
// 22 + 136 = 158.
std::size_t data_url_size(std::size_t png_size) { return kDataUrlPrefix.size() + (png_size + 2) / 3 * 4; }

std::optional<WaitingPageImage>& waiting_slot(PageImages& images, PageImageKind kind) {
    // The kind's enum value indexes the waiting array directly, so each kind has its own slot.
    return images.waiting[static_cast<std::size_t>(kind)];
}

}  // namespace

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
    // One or two leftover bytes still make four characters, padded with '=': the two bytes 0x4D
    // 0x61 encode as TWE=.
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
    return std::string(kDataUrlPrefix) + base64_encode(png);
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

std::string page_image_url(AppState& state, PageImageKind kind, std::vector<std::uint8_t> png) {
    const std::optional<PageImageRoute>& route = state.config.page_image_route;
    // With no route configured every image goes inline, whatever its size.
    if (!route || data_url_size(png.size()) <= route->max_data_url) return png_bytes_data_url(png);
    // The random part keeps the address from being guessed; it is made anew
    // for every image, so an old address never serves a newer image.
    WaitingPageImage image{route->origin + "/shown/" + Uuid::random_v4().to_string() + ".png",
                           std::make_shared<const std::vector<std::uint8_t>>(std::move(png))};
    std::string address = image.address;
    auto images = state.page_images.lock();
    // Overwriting the slot discards an unfetched image of the same kind; its old address then
    // finds nothing.
    waiting_slot(*images, kind) = std::move(image);
    return address;
}

murkline::Result<std::string> page_image_url(AppState& state, PageImageKind kind, const RgbPixmap& image) {
    auto png = encode_png_bytes(image);
    if (!png) return murkline::make_error(png.error());
    return page_image_url(state, kind, std::move(png.value()));
}

PngBytes take_page_image(AppState& state, std::string_view address) {
    auto images = state.page_images.lock();
    for (std::optional<WaitingPageImage>& waiting : images->waiting) {
        if (waiting && waiting->address == address) {
            // The bytes are moved out and the slot emptied, so a second fetch of the same address
            // gets null.
            PngBytes png = std::move(waiting->png);
            waiting.reset();
            return png;
        }
    }
    return nullptr;
}

void drop_page_image(AppState& state, PageImageKind kind) {
    auto images = state.page_images.lock();
    waiting_slot(*images, kind).reset();
}

std::uint64_t store_new_image(SessionState& session, RgbPixmap image, std::optional<std::string> source_path) {
    // Raised before storing, so each stored image gets a revision no earlier image had; the OCR
    // cache is reset so results for the previous pixels are not reused.
    session.revision += 1;
    session.image = std::move(image);
    session.source_path = std::move(source_path);
    session.ocr_cache.reset();
    return session.revision;
}

}  // namespace murkline::app
