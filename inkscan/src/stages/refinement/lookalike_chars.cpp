#include "stages/refinement/lookalike_chars.hpp"

#include <bit>
#include <string>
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
    // The run ends at the first rejected character or at the line's end, so `word` never gets an
    // empty range.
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

bool is_capital(char32_t c) { return c >= U'A' && c <= U'Z'; }
// The capital look-alike of a letter twin: the small l looks like the capital I.
char32_t capital_twin(char32_t c) {
    if (c == U'l') return U'I';
    if (c == U'o') return U'O';
    return c;
}

// A zero twin means none was noted, whatever the shortfall holds.
bool noted_within(const RecognizedChar& c, float margin) { return c.twin != 0 && c.twin_shortfall <= margin; }

void take_twin(RecognizedChar& c) {
    // Swapping rather than overwriting keeps the previous reading as the twin.
    if (noted_within(c, lookalike_margin)) std::swap(c.ch, c.twin);
}

// Runs of letters, digits, colons and dashes, as in MAC or IPv6 addresses.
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
                             // Any letter that is neither a hex letter nor a twin means the run is
                             // a word, not a hex value.
                             return;
                         }
                     }
                     // At least eight alphanumerics and two digits from 2 to 9 are needed, e.g.
                     // `fe8O:1a2b` (8 alnum, digits 8 and 2) lets the O become 0 if its twin is
                     // noted within lookalike_margin.
                     if (twins == 0 || alnum < 8 || high_digits < 2) return;
                     for (std::size_t k = begin; k < end; ++k) {
                         if (is_letter_twin(chars[k].ch) && is_digit_twin(chars[k].twin)) take_twin(chars[k]);
                     }
                 });
}

// The mod-97 check of an account number: its first four characters moved to
// the end, letters counted as 10 to 35, the number leaves 1.
bool passes_mod97(const std::u32string& account) {
    unsigned rest = 0;
    for (std::size_t i = 0; i < account.size(); ++i) {
        // Reading from index 4 and wrapping round moves the first four characters to the end
        // without building a new string.
        const char32_t c = account[(i + 4) % account.size()];
        if (is_digit(c)) {
            rest = (rest * 10 + (c - U'0')) % 97;
        } else if (is_capital(c)) {
            // A letter adds two decimal digits (A is 10, Z is 35), hence the multiply by 100; a
            // small letter fails the check outright.
            rest = (rest * 100 + (c - U'A' + 10)) % 97;
        } else {
            return false;
        }
    }
    return rest == 1;
}

// What character `k` of an account number must be: a letter in the first
// two places, a digit in the next two, either after.
bool fits_account_place(std::size_t k, char32_t c) {
    if (k < 2) return is_capital(c);
    if (k < 4) return is_digit(c);
    return is_capital(c) || is_digit(c);
}

void settle_account_numbers(RecognizedLine& chars) {
    // At most six twins are weighed, so the subsets tried stay at most 64, and at most two of the
    // optional ones are taken at once.
    constexpr std::size_t max_noted = 6, max_free_twins = 2;
    for_each_run(chars, is_alnum, [&](std::size_t begin, std::size_t end) {
        const std::size_t length = end - begin;
        // Account numbers are 15 to 34 characters; shorter or longer runs are left alone.
        if (length < 15 || length > 34) return;
        std::u32string read, twin;
        std::vector<std::size_t> forced, free;
        for (std::size_t k = 0; k < length; ++k) {
            const RecognizedChar& c = chars[begin + k];
            const bool noted = noted_within(c, checked_lookalike_margin);
            // The twin is raised to a capital (l to I, o to O), since account letters are
            // capitals.
            const char32_t t = noted ? capital_twin(c.twin) : 0;
            read.push_back(c.ch);
            twin.push_back(t);
            // A fitting character with a fitting twin is optional; a misfit with a fitting twin
            // must take it; any other misfit ends the run's check.
            if (fits_account_place(k, c.ch)) {
                if (noted && fits_account_place(k, t)) free.push_back(k);
            } else if (noted && fits_account_place(k, t)) {
                forced.push_back(k);
            } else {
                return;  // not shaped like an account number, whatever twins it takes
            }
        }
        // A run that already fits and passes needs nothing.
        if (forced.empty() && passes_mod97(read)) return;
        if (forced.size() + free.size() > max_noted) return;
        std::u32string trial = read;
        for (std::size_t k : forced) trial[k] = twin[k];
        // Subsets of the free twins, fewest first.
        for (std::size_t taken = 0; taken <= std::min(max_free_twins, free.size()); ++taken) {
            // Every mask over the free twins is walked, and only those with `taken` bits set are
            // tried, so no-free-twin candidates come before single ones, then pairs.
            const std::size_t subsets = std::size_t{1} << free.size();
            for (std::size_t mask = 0; mask < subsets; ++mask) {
                if (static_cast<std::size_t>(std::popcount(mask)) != taken) continue;
                std::u32string candidate = trial;
                for (std::size_t i = 0; i < free.size(); ++i) {
                    if (mask & (std::size_t{1} << i)) candidate[free[i]] = twin[free[i]];
                }
                if (!passes_mod97(candidate)) continue;
                // Only the first passing candidate is written; if none passes, even the forced
                // twins are left untaken.
                for (std::size_t k = 0; k < length; ++k) {
                    RecognizedChar& c = chars[begin + k];
                    if (candidate[k] != c.ch) {
                        c.twin = c.ch;
                        c.ch = candidate[k];
                    }
                }
                return;
            }
        }
    });
}

void settle_last_labels(RecognizedLine& chars) {
    for_each_run(chars, [](char32_t c) { return is_alnum(c) || c == U'.' || c == U'-'; },
                 [&](std::size_t begin, std::size_t end) {
                     // A full stop or a dash after the name is not part of it.
                     while (end > begin && !is_alnum(chars[end - 1].ch)) --end;
                     std::size_t label = end;  // first character of the last label
                     while (label > begin && chars[label - 1].ch != U'.') --label;
                     // There must be a dot before the last label, and the label must be two
                     // characters or more.
                     if (label == begin || end - label < 2) return;
                     std::size_t letters = 0, twins = 0;
                     for (std::size_t k = label; k < end; ++k) {
                         const char32_t c = chars[k].ch;
                         if (is_letter(c)) {
                             ++letters;
                         } else if (is_digit_twin(c)) {
                             ++twins;
                         } else {
                             // Any character of the last label other than a letter, 0 or 1 (a
                             // dash, a digit from 2 to 9) leaves the name as it is.
                             return;
                         }
                     }
                     // A label of letters mixed with 0 or 1, such as `c0m`, is a candidate; one
                     // all of 0 and 1 is not.
                     if (letters == 0 || twins == 0) return;
                     bool letter_before = false;
                     // Starting at the dot, this scans back through the label before it; with no
                     // letter there (`10.1o`), the name may be numeric and stays.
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

void note_lookalike_twins(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet) {
    for (DecodedStep& step : steps) {
        step.twin_class = 0;
        step.twin_shortfall = 0;
        // Class 0 has no alphabet character, so only classes 1 to alphabet.size() map to a
        // character at index class_index minus 1.
        if (step.class_index < 1 || step.class_index > alphabet.size()) continue;
        if (step.position >= scores.steps || step.class_index >= scores.classes) continue;
        const float* row = scores.step(step.position);
        const float read = row[step.class_index];
        for (char32_t twin : twins_of(alphabet[step.class_index - 1])) {
            const auto cls = class_of(twin, alphabet);
            if (!cls || *cls >= scores.classes) continue;
            // The negated comparison also skips a NaN score.
            if (!(row[*cls] >= read - checked_lookalike_margin)) continue;
            // With two twins (o and O for 0), the higher-scoring one is kept.
            if (step.twin_class == 0 || row[*cls] > row[step.twin_class]) {
                step.twin_class = *cls;
                step.twin_shortfall = read - row[*cls];
            }
        }
    }
}

void settle_lookalikes(RecognizedLine& chars) {
    // Hex words go first, so the account pass sees their swaps.
    settle_hex_words(chars);
    settle_last_labels(chars);
    settle_account_numbers(chars);
}

}  // namespace inkscan
