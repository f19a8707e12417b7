/*
 * Rereads a lone digit inside a word of letters as its look-alike letter, or a lone letter inside
 * a number as its look-alike digit, when the recognition scores put that twin close behind. Line
 * decodes the steps into text once. For one character it finds the time step where the read class
 * peaks, and the likeliest twin within word_lookalike_margin at that step. settle_lookalikes walks
 * the text word by word and gathers every change against that unchanged reading. Only then does it
 * write the new classes into `steps`.
 */
#include "stages/refinement/lookalikes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace inkscan {

namespace {

// Each digit with the letters drawn like it.
struct Shape {
    char32_t digit;
    std::u32string_view letters;
};

// The letters b and B are hexadecimal, so the letter branch of settle_lookalikes never turns them
// into 6 or 8, though a 6 or 8 may still become them.
constexpr Shape shapes[] = {{U'0', U"oO"}, {U'1', U"lI"}, {U'2', U"zZ"}, {U'5', U"sS"},
                            {U'6', U"b"},  {U'8', U"B"},  {U'9', U"gq"}};

bool is_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool is_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool is_letter(char32_t c) { return is_lower(c) || is_upper(c); }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_word_char(char32_t c) { return is_letter(c) || is_digit(c); }
bool is_hex(char32_t c) { return is_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }

const Shape* shape_of_digit(char32_t c) {
    for (const auto& s : shapes) {
        if (s.digit == c) return &s;
    }
    return nullptr;
}

// No letter appears in two entries, so the first match is the only one and the order of `shapes`
// does not matter here.
const Shape* shape_of_letter(char32_t c) {
    for (const auto& s : shapes) {
        if (s.letters.find(c) != std::u32string_view::npos) return &s;
    }
    return nullptr;
}

// All lower case, all upper case, or one capital and then lower case.
bool keeps_one_case(std::u32string_view word) {
    const bool all_lower = std::all_of(word.begin(), word.end(), is_lower);
    const bool all_upper = std::all_of(word.begin(), word.end(), is_upper);
    // An empty word passes as all lower and all upper through all_of on an empty range, but never
    // as capitalised.
    const bool capitalised = !word.empty() && is_upper(word[0]) &&
                             std::all_of(word.begin() + 1, word.end(), is_lower);
    return all_lower || all_upper || capitalised;
}

// Holds references to the caller's steps and scores, so it must not outlive them, and reads
// class_index through `steps_` on each call: changing `steps` while a Line is in use changes which
// class peak_row and close_rival measure against.
class Line {
public:
    Line(const std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet)
        : steps_(steps), scores_(scores), alphabet_(alphabet) {
        text_.reserve(steps.size());
        // A class the alphabet has no character for becomes U'\0', which is not a word character
        // and so ends any word around it.
        for (const auto& s : steps) text_.push_back(char_of_class(s.class_index, alphabet).value_or(U'\0'));
    }

    const std::u32string& text() const { return text_; }

    // The class of `ch` (its first, when the alphabet holds it twice), if any.
    std::optional<std::uint32_t> class_of(char32_t ch) const {
        const auto cls = inkscan::class_of(ch, alphabet_);
        // A class at or past the scores' class count has no column in a row, so it is treated as
        // absent.
        if (!cls || *cls >= scores_.classes) return std::nullopt;
        return cls;
    }

    // The scores at the time step, among those character k spans, where the
    // class read for it scores best.
    const float* peak_row(std::size_t k) const {
        // A character spans from its own position up to the next character's, and the last one
        // runs to the end of the scores; the clamps keep at least one row even when positions
        // repeat or run past the scores: positions 4 and 9 scan rows 4 to 8, positions 4 and 4
        // only row 4.
        const std::size_t begin = std::min<std::size_t>(steps_[k].position, scores_.steps - 1);
        std::size_t end = k + 1 < steps_.size() ? std::size_t{steps_[k + 1].position} : scores_.steps;
        end = std::clamp(end, begin + 1, scores_.steps);
        const std::uint32_t cls = steps_[k].class_index;
        std::size_t best = begin;
        for (std::size_t t = begin + 1; t < end; ++t) {
            if (scores_.step(t)[cls] > scores_.step(best)[cls]) best = t;
        }
        return scores_.step(best);
    }

    // The likeliest of `candidates` for character k within the margin.
    std::optional<std::uint32_t> close_rival(std::size_t k, std::u32string_view candidates) const {
        const float* row = peak_row(k);
        const float read = row[steps_[k].class_index];
        std::optional<std::uint32_t> best;
        for (char32_t c : candidates) {
            const auto cls = class_of(c);
            // The negated comparison also drops a rival when the difference is NaN. With the read
            // class at -0.2 and a twin at -5.0, the twin falls 4.8 short, under the margin of 6,
            // and stays a candidate.
            if (!cls || !std::isfinite(row[*cls]) || !(read - row[*cls] < word_lookalike_margin)) continue;
            if (!best || row[*cls] > row[*best]) best = cls;
        }
        return best;
    }

private:
    const std::vector<DecodedStep>& steps_;
    const ScoreView& scores_;
    std::u32string_view alphabet_;
    std::u32string text_;
};

}  // namespace

void settle_lookalikes(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet) {
    // With no steps, or no scores to compare them by, there is nothing to reread.
    if (steps.empty() || scores.steps == 0 || scores.classes == 0) return;
    const Line line(steps, scores, alphabet);
    const std::u32string& text = line.text();
    // Pairs of step index and new class, applied only after every word has been read, so each
    // choice sees the line as decoded.
    std::vector<std::pair<std::size_t, std::uint32_t>> changes;

    for (std::size_t a = 0; a < text.size();) {
        if (!is_word_char(text[a])) {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b < text.size() && is_word_char(text[b])) ++b;
        const std::u32string_view word(text.data() + a, b - a);
        const auto digits = std::count_if(word.begin(), word.end(), is_digit);
        const auto letters = static_cast<std::ptrdiff_t>(word.size()) - digits;
        // Single characters and words made only of hexadecimal digits, such as `c0de`, stay as
        // read; `x0xb` holds the non-hex x and is reread.
        if (word.size() >= 2 && !std::all_of(word.begin(), word.end(), is_hex)) {
            for (std::size_t i = a; i < b; ++i) {
                const bool inside = i > a && i + 1 < b;
                const char32_t c = text[i];
                // Only a word's one digit is reread, and never at the word's end, so `eth0` keeps
                // its 0; at the start it needs a word of three or more characters.
                if (digits == 1 && is_digit(c)) {
                    const Shape* shape = shape_of_digit(c);
                    const bool starts = i == a && word.size() >= 3;
                    if (!shape || !(inside || starts)) continue;
                    // Only the letters that keep the word in one case.
                    std::u32string fitting;
                    for (char32_t letter : shape->letters) {
                        std::u32string candidate(word);
                        candidate[i - a] = letter;
                        if (keeps_one_case(candidate)) fitting.push_back(letter);
                    }
                    if (auto rival = line.close_rival(i, fitting)) changes.emplace_back(i, *rival);
                } else if (is_letter(c) && !is_hex(c)) {
                    const Shape* shape = shape_of_letter(c);
                    if (!shape || !(letters == 1 && inside)) continue;
                    if (auto rival = line.close_rival(i, std::u32string_view(&shape->digit, 1))) {
                        changes.emplace_back(i, *rival);
                    }
                }
            }
        }
        a = b;
    }
    // Steps change only here, after the scan, because Line reads class_index through its reference
    // to `steps`.
    for (const auto& [k, cls] : changes) steps[k].class_index = cls;
}

}  // namespace inkscan
