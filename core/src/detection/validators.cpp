/*
 * Syntax and checksum tests for detected text: IPv4 and IPv6 addresses, IBAN mod-97 check digits
 * and the Luhn sum, plus filters that reject host names ending in a file extension and certain
 * user-folder names. The address parsers walk separator-delimited pieces through for_each_split.
 * is_valid_ipv6 counts the groups on each side of one double colon with count_ipv6_groups.
 */
#include "detection/validators.hpp"

#include <array>
#include <string>

#include "common/unicode_text.hpp"

namespace murkline {

namespace {

std::unordered_set<std::string_view> build_file_extensions() {
    return {
        "pdf", "txt", "png", "jpg", "jpeg", "gif", "bmp", "svg", "webp", "ico", "doc",
        "docx", "xls", "xlsx", "ppt", "pptx", "csv", "tsv", "rtf", "yaml", "yml", "json",
        "xml", "html", "htm", "css", "scss", "js", "ts", "tsx", "jsx", "mjs", "md",
        "markdown", "log", "sh", "bash", "zsh", "fish", "py", "rb", "go", "rs", "java",
        "class", "jar", "kt", "swift", "c", "h", "cpp", "hpp", "cc", "m", "mm", "php",
        "pl", "zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar", "dmg", "iso", "pkg",
        "exe", "dll", "so", "dylib", "bin", "dat", "db", "sqlite", "sqlite3", "conf", "cfg",
        "ini", "toml", "lock", "env", "properties", "pem", "crt", "cer", "der", "pub", "sql",
        "bak", "tmp", "cache", "mp3", "mp4", "mov", "avi", "wav", "flac", "webm", "ttf",
        "otf", "woff", "woff2",
    };
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Calls `part` for each piece of `text` between separators (empty pieces
// included); stops and answers false as soon as `part` does.
template <class F>
bool for_each_split(std::string_view text, char separator, F&& part) {
    std::size_t begin = 0;
    while (true) {
        std::size_t at = text.find(separator, begin);
        std::string_view piece =
            text.substr(begin, at == std::string_view::npos ? std::string_view::npos : at - begin);
        if (!part(piece, at == std::string_view::npos)) return false;
        if (at == std::string_view::npos) return true;
        // A trailing separator yields a final empty piece: "1.2.3." gives "1", "2", "3", "".
        begin = at + 1;
    }
}

bool is_ipv6_group(std::string_view group) {
    if (group.empty() || group.size() > 4) return false;
    for (char c : group) {
        if (!is_ascii_hex(c)) return false;
    }
    return true;
}

}  // namespace

const BuiltOnce<std::unordered_set<std::string_view>> FILE_EXTENSIONS{build_file_extensions};

bool is_valid_ipv4(std::string_view text) { return parse_ipv4(text).has_value(); }

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    std::uint32_t address = 0;
    int parts = 0;
    bool ok = for_each_split(text, '.', [&](std::string_view part, bool) {
        if (++parts > 4 || part.empty() || part.size() > 3) return false;
        unsigned value = 0;
        for (char c : part) {
            if (!is_ascii_digit(c)) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) return false;
        address = (address << 8) | value;
        return true;
    });
    if (!ok || parts != 4) return std::nullopt;
    return address;
}

Ipv6GroupCount count_ipv6_groups(std::string_view part) {
    if (part.empty()) return {true, 0};
    unsigned count = 0;
    bool ok = for_each_split(part, ':', [&](std::string_view group, bool last) {
        if (last && group.find('.') != std::string_view::npos) {
            if (!is_valid_ipv4(group)) return false;
            count += 2;  // an embedded IPv4 address stands for two groups
            return true;
        }
        if (!is_ipv6_group(group)) return false;
        ++count;
        return true;
    });
    if (!ok) return {false, 0};
    return {true, count};
}

// Eight groups are needed without a double colon. With one, both sides together may hold at most
// seven, and either side may be empty, so "::" and "fe80::1" pass.
bool is_valid_ipv6(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return false;
    std::size_t first = text.find("::");
    if (first == std::string_view::npos) {
        Ipv6GroupCount all = count_ipv6_groups(text);
        return all.ok && all.count == 8;
    }
    // A second double colon, as in "1::2::3", fails here; ":::" fails later through its empty
    // group.
    if (text.find("::", first + 2) != std::string_view::npos) return false;
    Ipv6GroupCount before = count_ipv6_groups(text.substr(0, first));
    Ipv6GroupCount after = count_ipv6_groups(text.substr(first + 2));
    // The double colon stands for at least one group of zeros.
    return before.ok && after.ok && before.count + after.count <= 7;
}

bool is_valid_iban(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != ' ') compact.push_back(c);
    }
    std::string iban = to_upper_full(compact);
    std::size_t characters = count_characters(iban);
    // Counted in characters after upper-casing; any non-ASCII character left is refused by the
    // next loop.
    if (characters < 15 || characters > 34) return false;
    for (char c : iban) {
        if (!is_ascii_digit(c) && !is_ascii_upper(c)) return false;
    }
    if (!is_ascii_upper(iban[0]) || !is_ascii_upper(iban[1]) || !is_ascii_digit(iban[2]) ||
        !is_ascii_digit(iban[3])) {
        return false;
    }
    // Moves the country code and check digits to the end: "GB82WEST..." becomes "WEST...GB82".
    std::string rotated = iban.substr(4) + iban.substr(0, 4);
    unsigned remainder = 0;
    for (char c : rotated) {
        if (is_ascii_digit(c)) {
            remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
        } else {
            // A letter stands for two digits, A = 10 up to Z = 35, hence the factor 100. Reducing
            // at each step keeps the remainder below 97.
            remainder = (remainder * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
        }
    }
    return remainder == 1;
}

// Non-digits are skipped, so "4111 1111 1111 1111" reads as sixteen digits; 13 to 19 digits are
// required.
bool luhn_valid(std::string_view text) {
    std::array<unsigned, 19> digits{};
    std::size_t count = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) continue;
        if (count == digits.size()) return false;  // more than 19 digits
        digits[count++] = static_cast<unsigned>(c - '0');
    }
    if (count < 13) return false;
    unsigned sum = 0;
    for (std::size_t position = 0; position < count; ++position) {
        unsigned d = digits[count - 1 - position];
        // Every second digit from the right is doubled, less 9 when past 9 (7 gives 5). For
        // 4111111111111111: eight ones, seven doubled ones giving 14, and the doubled 4 giving 8
        // sum to 30, which is valid.
        if (position % 2 == 1) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

// Gives the length of the longest prefix that ends just before a space or hyphen and passes Luhn,
// else 0. The whole text is never tried, and the search stops once a prefix has fewer than 13
// digits. "4111 1111 1111 1111 22" gives 19.
std::size_t luhn_valid_prefix_length(std::string_view text) {
    for (std::size_t end = text.size(); end-- > 0;) {
        if (text[end] != ' ' && text[end] != '-') continue;
        std::string_view prefix = text.substr(0, end);
        std::size_t digits = 0;
        for (char c : prefix) digits += is_ascii_digit(c) ? 1 : 0;
        if (digits < 13) return 0;
        if (luhn_valid(prefix)) return end;
    }
    return 0;
}

// Tests the lower-cased last dot-separated label, or the whole text when it has no dot:
// "report.PDF" fails and "example.com" passes.
bool is_plausible_hostname(std::string_view text) {
    std::size_t dot = text.rfind('.');
    std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
    std::string lowered = to_lower_full(last);
    return !FILE_EXTENSIONS->contains(lowered);
}

bool is_real_mac_user(std::string_view text) { return text != "Shared"; }

bool is_real_windows_user(std::string_view text) {
    return text != "Public" && text != "Default" && text != "All Users" && text != "Default User";
}

}  // namespace murkline
