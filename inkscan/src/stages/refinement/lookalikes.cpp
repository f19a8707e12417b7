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
    const bool capitalised = !word.empty() && is_upper(word[0]) &&
                             std::all_of(word.begin() + 1, word.end(), is_lower);
    return all_lower || all_upper || capitalised;
}

bool is_separator(char32_t c) { return c == U':' || c == U'-'; }

// Whether `text`, read with a digit at `at`, has it inside a run of hexadecimal
// groups: three or more groups of at most 12 digits, kept apart by one kind
// of separator (`e1:62:af`, `7f1abb1d-d0e6-419`), at most one of them empty
// (`fe80::1`); the digit's own group at least two long; nothing but the run
// in its word.
bool joins_hex_groups(std::u32string_view text, std::size_t at) {
    auto in_run = [&](std::size_t k) { return k == at || is_hex(text[k]) || is_separator(text[k]); };
    std::size_t a = at, b = at + 1;
    while (a > 0 && in_run(a - 1)) --a;
    while (b < text.size() && in_run(b)) ++b;
    if ((a > 0 && is_word_char(text[a - 1])) || (b < text.size() && is_word_char(text[b]))) return false;
    while (a < at && is_separator(text[a])) ++a;
    while (b > at + 1 && is_separator(text[b - 1])) --b;
    std::size_t groups = 1, empty = 0, length = 0;
    char32_t separator = 0;
    for (std::size_t k = a; k < b; ++k) {
        if (is_separator(text[k])) {
            if (separator != 0 && text[k] != separator) return false;
            separator = text[k];
            if (length == 0) ++empty;
            ++groups;
            length = 0;
        } else if (++length > 12) {
            return false;
        }
    }
    std::size_t begin = at, end = at + 1;
    while (begin > a && !is_separator(text[begin - 1])) --begin;
    while (end < b && !is_separator(text[end])) ++end;
    return groups >= 3 && empty <= 1 && end - begin >= 2;
}

bool is_label_char(char32_t c) { return is_word_char(c) || c == U'-'; }

// Whether the word [a, b) of `text` is the last label of a host name: after
// a dot and before no further label, in a name of three or more labels or
// one that follows an @ (`corp.brightwave.io`, `kim@fjordline.no`).
// Top-level domains hold no digits.
bool ends_host_name(std::u32string_view text, std::size_t a, std::size_t b) {
    if (a == 0 || text[a - 1] != U'.') return false;
    if (b + 1 < text.size() && text[b] == U'.' && is_word_char(text[b + 1])) return false;
    std::size_t labels = 1, start = a, dot = a - 1;
    while (text[dot] == U'.' && dot > 0 && is_label_char(text[dot - 1])) {
        start = dot;
        while (start > 0 && is_label_char(text[start - 1])) --start;
        ++labels;
        if (start == 0) break;
        dot = start - 1;
    }
    return labels >= 3 || (start > 0 && text[start - 1] == U'@');
}

class Line {
public:
    Line(const std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet)
        : steps_(steps), scores_(scores), alphabet_(alphabet) {
        text_.reserve(steps.size());
        for (const auto& s : steps) text_.push_back(char_of_class(s.class_index, alphabet).value_or(U'\0'));
    }

    const std::u32string& text() const { return text_; }

    // The class of `ch` (its first, when the alphabet holds it twice), if any.
    std::optional<std::uint32_t> class_of(char32_t ch) const {
        const auto cls = inkscan::class_of(ch, alphabet_);
        if (!cls || *cls >= scores_.classes) return std::nullopt;
        return cls;
    }

    // The scores at the time step, among those character k spans, where the
    // class read for it scores best.
    const float* peak_row(std::size_t k) const {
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


// The fixed starts of access tokens in their published formats: AWS key and
// principal ids, GitHub, Stripe and Slack tokens, Google API keys. The rest
// of such a token is random, so only its start can tell a digit from the
// letter it looks like.
constexpr std::u32string_view token_prefixes[] = {
    U"AKIA",     U"ASIA",     U"ABIA",     U"ACCA",     U"AGPA",     U"AIDA",  U"AROA",  U"ghp_", U"gho_",
    U"ghu_",     U"ghs_",     U"ghr_",     U"github_pat_", U"sk_live_", U"sk_test_", U"pk_live_",
    U"pk_test_", U"rk_live_", U"rk_test_", U"xoxb-",    U"xoxp-",    U"xoxa-", U"xoxr-", U"xoxs-", U"AIza",
};

// Letters and digits a token must run on for after its prefix.
inline constexpr std::size_t min_token_body = 10;

// Whether `read` and the prefix's `wanted` letter are drawn alike: a digit
// and its letters, or two letters of one shape (l and I, o and O).
bool drawn_alike(char32_t read, char32_t wanted) {
    const Shape* shape = shape_of_letter(wanted);
    if (!shape) return false;
    return read == shape->digit || shape->letters.find(read) != std::u32string_view::npos;
}

bool can_precede_token(char32_t c) { return !is_word_char(c) && c != U'_'; }

// Adds to `changes` the letters that make a token's start read as one of
// `token_prefixes`, where every changed character looks like the prefix's
// letter and the network scored that letter within the margin, and the
// token runs on for min_token_body letters and digits.
void settle_token_prefixes(const Line& line, std::vector<std::pair<std::size_t, std::uint32_t>>& changes) {
    const std::u32string& text = line.text();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!is_word_char(text[at]) || (at > 0 && !can_precede_token(text[at - 1]))) continue;
        for (std::u32string_view prefix : token_prefixes) {
            if (text.size() - at < prefix.size() + min_token_body) continue;
            std::vector<std::pair<std::size_t, std::uint32_t>> taken;
            bool fits = true;
            for (std::size_t j = 0; fits && j < prefix.size(); ++j) {
                const std::size_t k = at + j;
                if (text[k] == prefix[j]) continue;
                const auto rival = drawn_alike(text[k], prefix[j]) ? line.close_rival(k, prefix.substr(j, 1))
                                                                   : std::nullopt;
                if (rival) {
                    taken.emplace_back(k, *rival);
                } else {
                    fits = false;
                }
            }
            const std::size_t body = at + prefix.size();
            fits = fits && !taken.empty() &&
                   std::all_of(text.begin() + static_cast<std::ptrdiff_t>(body),
                               text.begin() + static_cast<std::ptrdiff_t>(body + min_token_body), is_word_char);
            if (fits) {
                changes.insert(changes.end(), taken.begin(), taken.end());
                break;
            }
        }
    }
}

}  // namespace

void settle_lookalikes(std::vector<DecodedStep>& steps, const ScoreView& scores, std::u32string_view alphabet) {
    if (steps.empty() || scores.steps == 0 || scores.classes == 0) return;
    const Line line(steps, scores, alphabet);
    const std::u32string& text = line.text();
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
        if (word.size() >= 2 && !std::all_of(word.begin(), word.end(), is_hex)) {
            for (std::size_t i = a; i < b; ++i) {
                const bool inside = i > a && i + 1 < b;
                const char32_t c = text[i];
                if (digits == 1 && is_digit(c)) {
                    const Shape* shape = shape_of_digit(c);
                    const bool starts = i == a && word.size() >= 3;
                    const bool ends_domain = i + 1 == b && ends_host_name(text, a, b);
                    if (!shape || !(inside || starts || ends_domain)) continue;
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
                    if (!shape || !((letters == 1 && inside) || joins_hex_groups(text, i))) continue;
                    if (auto rival = line.close_rival(i, std::u32string_view(&shape->digit, 1))) {
                        changes.emplace_back(i, *rival);
                    }
                }
            }
        }
        a = b;
    }
    // Last, so that a token's prefix wins over what its word alone suggests.
    settle_token_prefixes(line, changes);
    for (const auto& [k, cls] : changes) steps[k].class_index = cls;
}

}  // namespace inkscan
