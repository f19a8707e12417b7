#include "stages/lookalike_chars.hpp"

#include <utility>

namespace inkscan {

namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_alnum(char32_t c) { return is_digit(c) || is_letter(c); }
bool is_hex_letter(char32_t c) { return (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }
bool is_letter_twin(char32_t c) { return c == U'o' || c == U'O' || c == U'l' || c == U'I'; }
bool is_digit_twin(char32_t c) { return c == U'0' || c == U'1'; }

// The look-alikes of the other kind: digits for a letter, letters for a digit.
std::u32string_view twins_of(char32_t c) {
    switch (c) {
    case U'o':
    case U'O':
        return U"0";
    case U'l':
    case U'I':
        return U"1";
    case U'0':
        return U"oO";
    case U'1':
        return U"lI";
    default:
        return {};
    }
}

// Calls `word(begin, end)` for every maximal run of characters that
// `belongs` accepts.
template <class Belongs, class Word>
void for_each_run(const RecognizedLine& chars, Belongs belongs, Word word) {
    std::size_t k = 0;
    while (k < chars.size()) {
        if (!belongs(chars[k].ch)) {
            ++k;
            continue;
        }
        const std::size_t begin = k;
        while (k < chars.size() && belongs(chars[k].ch)) ++k;
        word(begin, k);
    }
}

void take_twin(RecognizedChar& c) {
    // A twin of 0 means none; after the swap the twin holds what was read, so a second call
    // restores it.
    if (c.twin != 0) std::swap(c.ch, c.twin);
}

// A run of letters, digits, colons and dashes counts as hexadecimal with at least 8 letters and
// digits, at least 2 digits from 2 to 9, a letter twin and no other letter beyond f; e.g.
// a0:b1:2c:3O has 8, with 2 and 3, so its O becomes 0 when that is its twin.
void settle_hex_words(RecognizedLine& chars) {
    for_each_run(chars, [](char32_t c) { return is_alnum(c) || c == U':' || c == U'-'; },
                 [&](std::size_t begin, std::size_t end) {
                     std::size_t alnum = 0, high_digits = 0, twins = 0;
                     for (std::size_t k = begin; k < end; ++k) {
                         const char32_t c = chars[k].ch;
                         if (!is_alnum(c)) continue;
                         ++alnum;
                         if (c >= U'2' && c <= U'9') ++high_digits;
                         if (is_letter_twin(c)) {
                             ++twins;
                         } else if (is_letter(c) && !is_hex_letter(c)) {
                             // One such letter rules out the whole run, twins included.
                             return;
                         }
                     }
                     if (twins == 0 || alnum < 8 || high_digits < 2) return;
                     for (std::size_t k = begin; k < end; ++k) {
                         if (is_letter_twin(chars[k].ch) && is_digit_twin(chars[k].twin)) take_twin(chars[k]);
                     }
                 });
}

// In example.c0m the last label c0m has letters and one digit twin, and example before it has a
// letter, so its 0 becomes o when that is its twin.
void settle_last_labels(RecognizedLine& chars) {
    for_each_run(chars, [](char32_t c) { return is_alnum(c) || c == U'.' || c == U'-'; },
                 [&](std::size_t begin, std::size_t end) {
                     // A full stop or a dash after the name is not part of it.
                     while (end > begin && !is_alnum(chars[end - 1].ch)) --end;
                     std::size_t label = end;  // first character of the last label
                     while (label > begin && chars[label - 1].ch != U'.') --label;
                     // With no dot, label ends at begin: a bare word is not a dotted name. The
                     // last label also needs at least 2 characters.
                     if (label == begin || end - label < 2) return;
                     std::size_t letters = 0, twins = 0;
                     for (std::size_t k = label; k < end; ++k) {
                         const char32_t c = chars[k].ch;
                         if (is_letter(c)) {
                             ++letters;
                         } else if (is_digit_twin(c)) {
                             ++twins;
                         } else {
                             return;
                         }
                     }
                     if (letters == 0 || twins == 0) return;
                     bool letter_before = false;
                     // Scans back over the label before the last one, up to its dot or the run's
                     // start.
                     for (std::size_t k = label - 1; k > begin && chars[k - 1].ch != U'.'; --k) {
                         letter_before = letter_before || is_letter(chars[k - 1].ch);
                     }
                     if (!letter_before) return;
                     for (std::size_t k = label; k < end; ++k) {
                         if (is_digit_twin(chars[k].ch) && is_letter_twin(chars[k].twin)) take_twin(chars[k]);
                     }
                 });
}

}  // namespace

// Class indices count from 1 into the alphabet, 0 meaning none; a step whose index or position
// lies outside the alphabet or the scores keeps no twin.
void note_lookalike_twins(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet) {
    auto class_of = [&](char32_t c) -> std::uint32_t {
        const std::size_t i = alphabet.find(c);
        return i == std::u32string_view::npos ? 0 : static_cast<std::uint32_t>(i + 1);
    };
    for (DecodedStep& step : steps) {
        step.twin_class = 0;
        if (step.class_index < 1 || step.class_index > alphabet.size()) continue;
        if (step.position >= scores.steps || step.class_index >= scores.classes) continue;
        const float* row = scores.step(step.position);
        const float read = row[step.class_index];
        float best = 0.0f;
        // Of the twins scoring at least the read score minus lookalike_margin, the highest wins;
        // equal scores keep the first in twins_of order.
        for (char32_t twin : twins_of(alphabet[step.class_index - 1])) {
            const std::uint32_t cls = class_of(twin);
            if (cls == 0 || cls >= scores.classes) continue;
            // A score that is not a number fails this and is never taken.
            if (!(row[cls] >= read - lookalike_margin)) continue;
            if (step.twin_class == 0 || row[cls] > best) {
                step.twin_class = cls;
                best = row[cls];
            }
        }
    }
}

void settle_lookalikes(RecognizedLine& chars) {
    settle_hex_words(chars);
    settle_last_labels(chars);
}

}  // namespace inkscan
