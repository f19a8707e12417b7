#include "redaction/planner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/numeric.hpp"
#include "common/random.hpp"
#include "common/unicode_text.hpp"
#include "detection/allowlist.hpp"
#include "detection/detector.hpp"
#include "detection/detector_table.hpp"
#include "detection/regex.hpp"
#include "detection/second_reading.hpp"
#include "detection/validators.hpp"

namespace murkline {

namespace {

// A block may reach this many lines past its opening line, or before its
// closing line.
constexpr std::size_t kBlockReach = 128;

// Built in: a pattern that does not compile ends the program.
const Regex& opening_marker() {
    static const Regex re = compile_pattern(PRIVATE_KEY_BEGIN_PATTERN);
    return re;
}

const Regex& closing_marker() {
    static const Regex re = compile_pattern(PRIVATE_KEY_END_PATTERN);
    return re;
}

// Marker lines as OCR reads them off a screen: it miscounts the runs of
// hyphens (or reads some as dots) and drops spaces, but keeps the capital
// words. A hyphen before the marker word or after KEY is still required.
const Regex& misread_opening_marker() {
    static const Regex re = compile_pattern(
        "-[-. ]*BEGIN ?[A-Z0-9 ]{0,40}?PRIVATE ?KEY|BEGIN ?[A-Z0-9 ]{0,40}?PRIVATE ?KEY ?[-.]* ?-");
    return re;
}

const Regex& misread_closing_marker() {
    static const Regex re = compile_pattern(
        "-[-. ]*END ?[A-Z0-9 ]{0,40}?PRIVATE ?KEY|(?<![A-Z])END ?[A-Z0-9 ]{0,40}?PRIVATE ?KEY ?[-.]* ?-");
    return re;
}

bool is_opening_line(std::string_view text) {
    return opening_marker().search(text) || misread_opening_marker().search(text);
}

bool is_closing_line(std::string_view text) {
    return closing_marker().search(text) || misread_closing_marker().search(text);
}

bool is_base64_body_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// An encoded body line or an encryption header line of a key block.
bool continues_block(std::string_view raw) {
    const std::string_view trimmed = trim_white_space(raw);
    if (trimmed.empty()) return false;
    if (trimmed.starts_with("Proc-Type:") || trimmed.starts_with("DEK-Info:")) return true;
    return std::all_of(trimmed.begin(), trimmed.end(), is_base64_body_char);
}

// For every line that belongs to a private-key block, the index of the block's
// text in `texts`.
struct BlockMap {
    std::vector<std::optional<std::size_t>> block_of_line;
    std::vector<std::string> texts;
};

// The first closing line within reach of the opening line k, when no other
// opening line comes before it.
std::optional<std::size_t> closing_line_for(std::span<const OcrLine> lines, std::size_t k) {
    for (std::size_t j = k + 1; j < lines.size() && j - k <= kBlockReach; ++j) {
        if (is_closing_line(lines[j].text)) return j;
        if (is_opening_line(lines[j].text)) return std::nullopt;
    }
    return std::nullopt;
}

// The lines of a block whose opening line k and closing line e were both
// read: every line between them, whatever OCR made of it, except lines of
// other columns that reading order put between them (a gutter or file list
// left of the key, a panel well right of it). The key's own lines start where
// its markers start, and reach as far right as the widest of them; a piece of
// a body line that OCR split off starts close to where its other piece ends.
std::vector<std::size_t> paired_block_lines(std::span<const OcrLine> lines, std::size_t k, std::size_t e) {
    const OcrLine& open = lines[k];
    const OcrLine& close = lines[e];
    const double left = std::min(open.x, close.x);
    const double height = std::max({open.h, close.h, 0.0});
    double right = std::max(open.x + open.w, close.x + close.w);
    for (std::size_t i = k + 1; i < e; ++i) {
        if (std::fabs(lines[i].x - left) <= height) right = std::max(right, lines[i].x + lines[i].w);
    }
    std::vector<std::size_t> members{k};
    for (std::size_t i = k + 1; i < e; ++i) {
        const OcrLine& line = lines[i];
        const bool beside = line.x + line.w < left || line.x > right + 2 * height;
        if (!beside) members.push_back(i);
    }
    members.push_back(e);
    return members;
}

BlockMap find_key_blocks(std::span<const OcrLine> lines) {
    const std::size_t n = lines.size();
    BlockMap map;
    map.block_of_line.assign(n, std::nullopt);
    // Closing lines that already closed a block found from its opening line.
    std::vector<bool> closed(n, false);
    std::vector<std::size_t> members;
    for (std::size_t k = 0; k < n; ++k) {
        members.clear();
        if (is_opening_line(lines[k].text)) {
            if (const auto e = closing_line_for(lines, k)) {
                members = paired_block_lines(lines, k, *e);
                closed[*e] = true;
            } else {
                // Without its closing line a block holds only what reads as a key body.
                std::size_t last = k;
                members.push_back(k);
                while (true) {
                    const std::size_t j = last + 1;
                    if (j >= n || last - k >= kBlockReach) break;
                    if (is_closing_line(lines[j].text)) {
                        members.push_back(j);
                        break;
                    }
                    if (!continues_block(lines[j].text)) break;
                    last = j;
                    members.push_back(j);
                }
            }
        } else if (is_closing_line(lines[k].text)) {
            if (closed[k]) continue;
            // No marker is tested on the way back: an opening line stops the scan.
            std::size_t first = k;
            while (first > 0 && k - first < kBlockReach && continues_block(lines[first - 1].text)) --first;
            for (std::size_t i = first; i <= k; ++i) members.push_back(i);
        } else {
            continue;
        }

        std::size_t text_index;
        if (map.block_of_line[k]) {
            text_index = *map.block_of_line[k];
        } else {
            std::string text;
            for (std::size_t m = 0; m < members.size(); ++m) {
                if (m > 0) text.push_back('\n');
                text += lines[members[m]].text;
            }
            text_index = map.texts.size();
            map.texts.push_back(std::move(text));
        }
        for (std::size_t i : members) map.block_of_line[i] = text_index;
    }
    return map;
}

struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    Severity severity = Severity::Contextual;
    DetectorKind kind = DetectorKind::PrivateKey;
    std::string_view text;  // the reading of the line it was found in: its text, or a second reading
};

bool in_network(std::uint32_t address, std::uint32_t network, unsigned prefix) {
    return static_cast<std::uint64_t>(address ^ network) < (std::uint64_t{1} << (32 - prefix));
}

constexpr std::uint32_t ipv4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

bool is_harmless_ipv4(std::uint32_t address, bool skip_private) {
    if (address == 0) return true;
    if (in_network(address, ipv4(192, 0, 2, 0), 24) || in_network(address, ipv4(198, 51, 100, 0), 24) ||
        in_network(address, ipv4(203, 0, 113, 0), 24) || in_network(address, ipv4(127, 0, 0, 0), 8)) {
        return true;
    }
    return skip_private &&
           (in_network(address, ipv4(10, 0, 0, 0), 8) || in_network(address, ipv4(172, 16, 0, 0), 12) ||
            in_network(address, ipv4(192, 168, 0, 0), 16));
}

// True when the match is to be dropped by the allowlist or the rule of its kind.
bool is_filtered(const Match& m, std::string_view text, const DetectorRegistry& registry) {
    const std::string_view value = text.substr(m.start, m.end - m.start);
    if (!registry.allowlist.empty() && registry.allowlist.contains(to_lower_full(value))) return true;

    switch (m.kind) {
        case DetectorKind::Ipv4: {
            if (auto address = parse_ipv4(value); address && is_harmless_ipv4(*address, registry.skip_private_ipv4)) {
                return true;
            }
            return VERSION_PREFIX_RE->search(text.substr(0, m.start)) ||
                   PRERELEASE_SUFFIX_RE->search(text.substr(m.end));
        }
        case DetectorKind::Ipv6: {
            const std::string lower = to_lower_full(value);
            return lower == "::" || lower == "::1" || lower.starts_with("2001:db8:") ||
                   lower.starts_with("2001:0db8:");
        }
        case DetectorKind::Hostname: return is_allowlisted_host(to_lower_full(value));
        case DetectorKind::Email: {
            const std::size_t at = value.rfind('@');
            const std::string_view host = at == std::string_view::npos ? value : value.substr(at + 1);
            return is_allowlisted_host(to_lower_full(host));
        }
        default: return false;
    }
}

// Drops every match that a match of strictly higher severity contains, then
// orders by start, equal starts by severity, highest first.
std::vector<Match> resolve_overlaps(const std::vector<Match>& found) {
    std::vector<Match> kept;
    kept.reserve(found.size());
    for (const Match& m : found) {
        const bool nested = std::any_of(found.begin(), found.end(), [&](const Match& o) {
            return o.severity > m.severity && o.start <= m.start && m.end <= o.end;
        });
        if (!nested) kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Match& a, const Match& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.severity > b.severity;
    });
    return kept;
}

double floor_px(double v) { return static_cast<double>(saturating_cast<std::int64_t>(std::floor(v))); }
double ceil_px(double v) { return static_cast<double>(saturating_cast<std::int64_t>(std::ceil(v))); }

BoxF round_outward(const BoxF& b, double p) {
    const double left = floor_px(b.x - p);
    const double top = floor_px(b.y - p);
    const double right = ceil_px((b.x - p) + (b.w + 2 * p));
    const double bottom = ceil_px((b.y - p) + (b.h + 2 * p));
    return BoxF{left, top, right - left, bottom - top};
}

BoxF line_box(const OcrLine& line) { return BoxF{line.x, line.y, line.w, line.h}; }

Redaction make_record(std::string label, std::string value, const BoxF& box, const Profile& profile,
                      Severity severity, DetectorKind kind) {
    Redaction r;
    r.label = std::move(label);
    r.value = std::move(value);
    r.id = Uuid::random_v4();
    r.x = box.x;
    r.y = box.y;
    r.w = box.w;
    r.h = box.h;
    r.style = profile.style;
    r.fill = profile.fill;
    r.severity = severity;
    r.kind = kind;
    return r;
}

// The box of a finding on line `index`, kept out of the lines above and
// below it: the OCR's boxes reach well past the ink, and with the padding a
// finding's box would cover the top or bottom of the next line's text when
// lines are set close. Its edge stops half-way between its line's middle and
// the middle of any line that lies wholly above or below that middle and
// overlaps the box across.
BoxF keep_clear_of_neighbours(BoxF box, std::span<const OcrLine> lines, std::size_t index) {
    const OcrLine& own = lines[index];
    const double middle = own.y + own.h / 2;
    double top = box.y, bottom = box.y + box.h;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const OcrLine& other = lines[j];
        if (j == index || !(other.h > 0) || other.x >= box.x + box.w || other.x + other.w <= box.x) continue;
        const double other_middle = other.y + other.h / 2;
        const double half_way = (middle + other_middle) / 2;
        if (other_middle >= own.y + own.h) bottom = std::min(bottom, floor_px(half_way));
        if (other_middle <= own.y) top = std::max(top, ceil_px(half_way));
    }
    // A box squeezed to nothing by odd geometry stays as it was.
    if (!(bottom > top) || !std::isfinite(top) || !std::isfinite(bottom)) return box;
    return BoxF{box.x, top, box.w, bottom - top};
}

}  // namespace

BoxF match_box(const OcrLine& line, std::size_t start, std::size_t end, double padding) {
    if (start < end && end <= line.byte_boxes.size()) {
        bool any = false;
        double left = 0, top = 0, right = 0, bottom = 0;
        for (std::size_t i = start; i < end; ++i) {
            const BoxF& b = line.byte_boxes[i];
            if (!(b.w > 0 && b.h > 0)) continue;
            if (!any) {
                any = true;
                left = b.x;
                top = b.y;
                right = b.x + b.w;
                bottom = b.y + b.h;
                continue;
            }
            left = std::min(left, b.x);
            top = std::min(top, b.y);
            right = std::max(right, b.x + b.w);
            bottom = std::max(bottom, b.y + b.h);
        }
        if (any) {
            const BoxF unioned{left, top, right - left, bottom - top};
            return padding == 0.0 ? unioned : round_outward(unioned, padding);
        }
    }
    return round_outward(line_box(line), padding);
}

std::vector<Redaction> plan_redactions(const RedactionPlanner& planner, std::span<const OcrLine> lines,
                                       const Profile& profile, SessionMapping& mapping) {
    std::vector<Redaction> out;
    if (profile.detectors.empty()) return out;
    std::vector<const Detector*> enabled;
    for (const auto& detector : planner.registry.detectors) {
        if (profile.detectors.contains(std::string(detector->name()))) enabled.push_back(detector.get());
    }

    BlockMap blocks;
    if (profile.detectors.contains(std::string(kind_name(DetectorKind::PrivateKey)))) {
        blocks = find_key_blocks(lines);
    }
    // All lines of a block share one text and so one label.
    std::vector<std::optional<std::string>> block_labels(blocks.texts.size());

    std::vector<Match> found;
    std::deque<std::string> second_readings;  // the texts of the line's second-reading matches
    std::vector<std::vector<MatchSpan>> primary;  // each enabled detector's spans on the line as read
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OcrLine& line = lines[i];
        if (!blocks.block_of_line.empty() && blocks.block_of_line[i]) {
            const std::size_t b = *blocks.block_of_line[i];
            if (!block_labels[b]) block_labels[b] = label_for(mapping, blocks.texts[b], DetectorKind::PrivateKey);
            out.push_back(make_record(*block_labels[b], blocks.texts[b], round_outward(line_box(line), planner.padding),
                                      profile, Severity::Secret, DetectorKind::PrivateKey));
            continue;
        }

        found.clear();
        second_readings.clear();
        primary.clear();
        for (const Detector* detector : enabled) {
            primary.push_back(detector->detect(line.text));
            for (const MatchSpan& span : primary.back()) {
                // Spans always lie inside the text; a faulty one is ignored rather than read past it.
                if (span.start >= span.end || span.end > line.text.size()) continue;
                Match m{span.start, span.end, detector->severity(), detector->kind(), line.text};
                if (!is_filtered(m, m.text, planner.registry)) found.push_back(m);
            }
        }
        // The filters and the value see the characters as the second reading took them.
        for (SecondReadingMatch& extra : second_reading_matches(enabled, line, primary)) {
            const Detector& detector = *enabled[extra.detector];
            const std::string& reading = second_readings.emplace_back(std::move(extra.reading));
            Match m{extra.span.start, extra.span.end, detector.severity(), detector.kind(), reading};
            if (!is_filtered(m, m.text, planner.registry)) found.push_back(m);
        }
        for (const Match& m : resolve_overlaps(found)) {
            std::string value(m.text.substr(m.start, m.end - m.start));
            std::string label = label_for(mapping, value, m.kind);
            out.push_back(make_record(std::move(label), std::move(value),
                                      keep_clear_of_neighbours(match_box(line, m.start, m.end, planner.padding), lines, i),
                                      profile, m.severity, m.kind));
        }
    }
    return out;
}

}  // namespace murkline
