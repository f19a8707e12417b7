/*
 * Scores a burned screen against its ground truth by ink and measures the OCR's character error
 * rate. Ink is the pixels of a box that stand out from its most common surrounding colour; a value
 * is covered when all its ink changed, changed ink of truth lines outside value boxes is
 * over-redaction, and a look-alike is touched when over one twentieth of its ink changed.
 * character_errors places read characters into truth lines by position and sums edit distances,
 * and Summary adds scores into totals and per-kind tallies and turns them into rates.
 */
#include "scoring.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "detection/validators.hpp"

namespace murkline::accuracy {

namespace {

struct PixelRange {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // exclusive right and bottom
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

std::uint32_t clamp_coordinate(double v, std::uint32_t limit) {
    // The negated test sends negatives and NaN to 0, and values at or past limit become limit, so
    // ranges never leave the image.
    if (!(v > 0)) return 0;
    if (v >= limit) return limit;
    return static_cast<std::uint32_t>(v);
}

// The pixels whose centres lie inside the box, grown by `grow` on every side.
PixelRange pixel_range(const TruthBox& box, const RgbPixmap& image, double grow = 0) {
    // Rounding the edges keeps exactly the pixels whose centres fall inside: x = 10.4, w = 5.3
    // gives x0 = 10 and x1 = 16, pixels 10 to 15 with centres 10.5 to 15.5.
    return PixelRange{clamp_coordinate(std::round(box.x - grow), image.width),
                      clamp_coordinate(std::round(box.y - grow), image.height),
                      clamp_coordinate(std::round(box.x + box.w + grow), image.width),
                      clamp_coordinate(std::round(box.y + box.h + grow), image.height)};
}

std::uint32_t colour_at(const RgbPixmap& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.at(x, y);
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// The largest difference over the three channels: colours differing by 10 in one channel and 3 in
// another are 10 apart.
int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return d;
}

// The most common colour of the box and a 2-pixel ring around it.
std::uint32_t local_background(const RgbPixmap& image, const TruthBox& box) {
    // Growing by 2 pixels adds the surrounding page to the count.
    const PixelRange r = pixel_range(box, image, 2);
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
        for (std::uint32_t x = r.x0; x < r.x1; ++x) ++counts[colour_at(image, x, y)];
    }
    std::uint32_t best = 0;
    std::size_t best_count = 0;
    for (const auto& [colour, count] : counts) {
        // Ties go to the lower colour, so the result does not depend on the hash map's iteration
        // order.
        if (count > best_count || (count == best_count && colour < best)) {
            best = colour;
            best_count = count;
        }
    }
    return best;
}

// Calls visit(x, y, changed) for every ink pixel of the box.
template <class Visit>
void for_each_ink_pixel(const RgbPixmap& original, const RgbPixmap& burned, const TruthBox& box, Visit&& visit) {
    const PixelRange r = pixel_range(box, original);
    if (r.empty()) return;
    const std::uint32_t background = local_background(original, box);
    int contrast = 0;
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
        for (std::uint32_t x = r.x0; x < r.x1; ++x) {
            contrast = std::max(contrast, distance(colour_at(original, x, y), background));
        }
    }
    // Half the strongest contrast but at least 32, so only boxes with contrast below 32 have no
    // ink: contrast 200 counts pixels at least 100 from the background, contrast 20 counts none.
    const int threshold = std::max(32, (contrast + 1) / 2);
    if (contrast < threshold) return;
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
        for (std::uint32_t x = r.x0; x < r.x1; ++x) {
            const std::uint32_t was = colour_at(original, x, y);
            if (distance(was, background) < threshold) continue;
            // burned is read at the same coordinates, so it must be at least the original's size.
            visit(x, y, colour_at(burned, x, y) != was);
        }
    }
}

bool in_private_range(std::uint32_t address) {
    const auto in = [address](std::uint32_t network, int prefix) {
        // The address lies in the network when all bits above the host part agree; for prefix 8
        // the XOR must be below 2^24.
        return (address ^ network) < (std::uint32_t{1} << (32 - prefix));
    };
    return in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16);
}

// UTF-8 decoding that never reads past the text; a bad byte stands for itself.
struct CodePoint {
    char32_t value;
    std::size_t offset;
};

std::vector<CodePoint> code_points(const std::string& text) {
    std::vector<CodePoint> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A sequence that would run past the end, or a byte that cannot lead in UTF-8, is taken as
        // one code point of its own byte value.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + length > text.size()) length = 1;
        // Masking with 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(CodePoint{value, i});
        i += length;
    }
    return out;
}

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0'; }

// Runs of white space made one space, both ends trimmed.
std::u32string normalised(const std::u32string& text) {
    std::u32string out;
    bool pending_space = false;
    for (char32_t c : text) {
        if (is_space(c)) {
            // A space is remembered only after some text and written only before the next
            // character, so leading and trailing runs vanish: two spaces, "a", a space, a tab,
            // "b", a space become "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(U' ');
        pending_space = false;
        out.push_back(c);
    }
    return out;
}

// Levenshtein distance kept in one row, |a| times |b| steps and |b| + 1 cells; diagonal carries
// the previous row's value at j - 1 before it is overwritten.
std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

bool box_holds(const TruthBox& box, double x, double y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

}  // namespace

InkCount ink_in_box(const RgbPixmap& original, const RgbPixmap& burned, const TruthBox& box) {
    InkCount count;
    for_each_ink_pixel(original, burned, box, [&](std::uint32_t, std::uint32_t, bool changed) {
        ++count.ink;
        if (changed) ++count.changed;
    });
    return count;
}

bool expected_under(const Profile& profile, const TruthValue& value) {
    // A value is expected only when the profile runs its detector; a private IPv4 address is also
    // excused when the profile keeps private addresses, while text that does not parse as IPv4
    // stays expected.
    if (!profile.detectors.contains(value.kind)) return false;
    if (value.kind == "ipv4" && !profile.redact_private_ipv4) {
        const auto address = parse_ipv4(value.text);
        if (address && in_private_range(*address)) return false;
    }
    return true;
}

SceneScore score_burn(const Scene& scene, const RgbPixmap& original, const RgbPixmap& burned,
                      const Profile& profile) {
    SceneScore score;
    // Pixel owners: 0 none, 1 inside a planted value, 2 counted text ink.
    std::vector<std::uint8_t> owner(static_cast<std::size_t>(original.width) * original.height, 0);
    // Whole value boxes, not just their ink, are marked first, so truth-line ink inside a value
    // never counts as other text.
    for (const TruthValue& value : scene.values) {
        ValueScore v;
        v.expected = expected_under(profile, value);
        for (const TruthBox& box : value.boxes) {
            v.ink.add(ink_in_box(original, burned, box));
            const PixelRange r = pixel_range(box, original);
            for (std::uint32_t y = r.y0; y < r.y1; ++y) {
                for (std::uint32_t x = r.x0; x < r.x1; ++x) owner[static_cast<std::size_t>(y) * original.width + x] = 1;
            }
        }
        // A value with no ink pixels is never covered.
        v.covered = v.ink.ink > 0 && v.ink.changed == v.ink.ink;
        score.values.push_back(v);
    }
    for (const TruthLine& line : scene.lines) {
        for_each_ink_pixel(original, burned, line.box, [&](std::uint32_t x, std::uint32_t y, bool changed) {
            std::uint8_t& o = owner[static_cast<std::size_t>(y) * original.width + x];
            // Marking counted ink as 2 keeps a pixel shared by overlapping truth lines from
            // counting twice.
            if (o != 0) return;
            o = 2;
            ++score.other_text.ink;
            if (changed) ++score.other_text.changed;
        });
    }
    for (std::size_t i = 0; i < scene.lookalikes.size(); ++i) {
        InkCount ink;
        for (const TruthBox& box : scene.lookalikes[i].boxes) ink.add(ink_in_box(original, burned, box));
        // Touched means more than 5% of the ink changed: 6 of 100 pixels is touched (120 > 100), 5
        // of 100 is not; inkless look-alikes never are.
        if (ink.changed * 20 > ink.ink) score.touched_lookalikes.push_back(i);
    }
    return score;
}

CharErrors character_errors(const std::vector<TruthLine>& truth, const std::vector<OcrLine>& ocr) {
    struct Placed {
        double x;
        char32_t c;
    };
    std::vector<std::vector<Placed>> readings(truth.size());
    CharErrors errors;
    const auto place = [&](double x, double y, char32_t c) {
        // A point inside several truth boxes goes to the smallest; a non-space point outside all
        // of them counts as one edit.
        std::size_t best = truth.size();
        double best_area = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < truth.size(); ++i) {
            const double area = truth[i].box.w * truth[i].box.h;
            if (box_holds(truth[i].box, x, y) && area < best_area) {
                best = i;
                best_area = area;
            }
        }
        if (best < truth.size()) {
            readings[best].push_back(Placed{x, c});
        } else if (!is_space(c)) {
            ++errors.edits;
        }
    };
    for (const OcrLine& line : ocr) {
        const std::vector<CodePoint> cps = code_points(line.text);
        const auto box_of = [&](std::size_t k) -> const BoxF* {
            // byte_boxes is indexed by the byte offset of each code point's lead byte; a missing
            // box makes that character one edit.
            return cps[k].offset < line.byte_boxes.size() ? &line.byte_boxes[cps[k].offset] : nullptr;
        };
        for (std::size_t k = 0; k < cps.size(); ++k) {
            if (!is_space(cps[k].value)) {
                const BoxF* b = box_of(k);
                if (b == nullptr) {
                    ++errors.edits;
                    continue;
                }
                place(b->x + b->w / 2, b->y + b->h / 2, cps[k].value);
                continue;
            }
            // A space between two read characters sits midway between them.
            const BoxF* before = nullptr;
            const BoxF* after = nullptr;
            // Spaces at the start or end of an OCR line lack a neighbour on one side and are
            // dropped.
            for (std::size_t j = k; j-- > 0;) {
                if (!is_space(cps[j].value)) {
                    before = box_of(j);
                    break;
                }
            }
            for (std::size_t j = k + 1; j < cps.size(); ++j) {
                if (!is_space(cps[j].value)) {
                    after = box_of(j);
                    break;
                }
            }
            if (before == nullptr || after == nullptr) continue;
            // x is midway between the previous character's right edge and the next one's left
            // edge; y averages their centres.
            const double x = (before->x + before->w + after->x) / 2;
            const double y = (before->y + before->h / 2 + after->y + after->h / 2) / 2;
            place(x, y, U' ');
        }
    }
    for (std::size_t i = 0; i < truth.size(); ++i) {
        // Stable sorting keeps reading order for characters at the same x.
        std::stable_sort(readings[i].begin(), readings[i].end(),
                         [](const Placed& a, const Placed& b) { return a.x < b.x; });
        std::u32string read;
        for (const Placed& p : readings[i]) read.push_back(p.c);
        std::u32string expected;
        for (const CodePoint& cp : code_points(truth[i].text)) expected.push_back(cp.value);
        const std::u32string want = normalised(expected);
        // A truth line nothing was placed in adds its whole normalised length as edits.
        errors.edits += edit_distance(normalised(read), want);
        errors.truth_chars += want.size();
    }
    return errors;
}

void Summary::add(const Scene& scene, const SceneScore& score) {
    // Only expected values count, and the loop stops at the shorter of the two lists.
    for (std::size_t i = 0; i < score.values.size() && i < scene.values.size(); ++i) {
        const ValueScore& v = score.values[i];
        if (!v.expected) continue;
        // An expected value with no ink adds a full share of 1 to the ink sum, though it is never
        // covered.
        const double share = v.ink.ink == 0 ? 1.0 : static_cast<double>(v.ink.changed) / static_cast<double>(v.ink.ink);
        KindTally& tally = kinds[scene.values[i].kind];
        ++tally.expected;
        ++expected;
        tally.ink_share_sum += share;
        ink_share_sum += share;
        if (v.covered) {
            ++tally.covered;
            ++covered;
        }
    }
    other_text.add(score.other_text);
    lookalikes += scene.lookalikes.size();
    lookalikes_touched += score.touched_lookalikes.size();
}

void Summary::add(const CharErrors& errors) {
    chars.edits += errors.edits;
    chars.truth_chars += errors.truth_chars;
}

// With nothing expected, recall and mean ink share read 1.0; with no other-text ink or no truth
// characters, over-redaction and error rate read 0.
double Summary::recall() const { return expected == 0 ? 1.0 : static_cast<double>(covered) / static_cast<double>(expected); }

double Summary::mean_ink_share() const { return expected == 0 ? 1.0 : ink_share_sum / static_cast<double>(expected); }

double Summary::over_redaction() const {
    return other_text.ink == 0 ? 0.0 : static_cast<double>(other_text.changed) / static_cast<double>(other_text.ink);
}

double Summary::char_error_rate() const {
    return chars.truth_chars == 0 ? 0.0 : static_cast<double>(chars.edits) / static_cast<double>(chars.truth_chars);
}

}  // namespace murkline::accuracy
