/*
 * Draws bytes from the getrandom system call and builds alphanumeric strings and version-4 UUIDs
 * on them, along with the UUID text form and its parser. Every random value comes through
 * fill_random, which aborts the process if the source fails.
 */
#include "common/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace murkline {

void fill_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom may return fewer bytes than asked, so the loop carries on from the offset
        // reached, and an interrupted call is retried.
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "the system random source failed\n");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string random_alphanumeric(std::size_t count) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(count);
    while (out.size() < count) {
        std::uint8_t byte = 0;
        fill_random({&byte, 1});
        // Rejection sampling keeps the choice uniform: 248 = 4 * 62.
        if (byte < 248) out.push_back(alphabet[byte % alphabet.size()]);
    }
    return out;
}

Uuid Uuid::random_v4() {
    Uuid id;
    fill_random(id.bytes);
    // Sets the high nibble of byte 6 to 4 (version) and the top two bits of byte 8 to 10
    // (variant), so the text shows 4 at position 14 and one of 8, 9, a or b at position 19.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Hyphens must sit at exactly these offsets; the remaining 32 characters are read as 16
        // hex pairs, high digit first.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hex_value(text[i]);
        int lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return id;
}

std::string Uuid::to_string() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace murkline
