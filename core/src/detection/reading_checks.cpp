/*
 * Derives, once from the built-in pattern table, what each detector kind can vouch for when a
 * finding rests on a character read as its runner-up. It then answers that question for a finding,
 * or more cheaply for a position alone. Fixed starts come from a small reader of pattern syntax:
 * closing_of skips groups and classes, top_level_alternatives splits on bars, element_at reads one
 * fixed element, and sequence_starts multiplies elements out until one is not fixed. build_checks
 * gathers these per kind with the validator and hexadecimal flags, and checks_of hands out the
 * shared result.
 */
#include "detection/reading_checks.hpp"

#include <algorithm>
#include <array>

#include "detection/built_once.hpp"
#include "detection/detector_table.hpp"

namespace murkline {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Digits, letters and the rest.
int char_class(char c) { return is_ascii_digit(c) ? 0 : is_ascii_alnum(c) ? 1 : 2; }

// The characters is_plain rejects even when printable.
constexpr std::string_view regex_meta = "\\^$.|?*+()[]{}";

// A printable ASCII character that stands for itself in a pattern.
bool is_plain(char c) { return c > ' ' && c < 0x7F && regex_meta.find(c) == std::string_view::npos; }
bool is_quantifier(char c) { return c == '?' || c == '*' || c == '+' || c == '{'; }

// The end of the group or class opened at `open` (one past its closing
// character), skipping escapes, classes and nested groups; npos when it is
// not closed.
std::size_t closing_of(std::string_view p, std::size_t open) {
    // The first iteration sees the opening character itself, so a group starts at depth 1 and a
    // class needs no count.
    const bool is_class = p[open] == '[';
    int depth = 0;
    for (std::size_t i = open; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (is_class) {
            // A ] right after the opening bracket is a member, as in []a], not the end.
            if (c == ']' && i > open + 1) return i + 1;
        } else if (c == '[') {
            // A class inside a group is skipped whole, so a ( or ) in it leaves the depth
            // unchanged.
            const std::size_t end = closing_of(p, i);
            if (end == std::string_view::npos) return end;
            i = end - 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The alternatives of `p` at its top level.
std::vector<std::string_view> top_level_alternatives(std::string_view p) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
        } else if (p[i] == '[' || p[i] == '(') {
            const std::size_t end = closing_of(p, i);
            // An unclosed group or class leaves the pattern as one alternative.
            if (end == std::string_view::npos) return {p};
            i = end - 1;
        } else if (p[i] == '|') {
            parts.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(p.substr(start));
    return parts;
}

struct Starts {
    // One empty text to start with, so the first element's options become the texts by the same
    // product as every later element.
    std::vector<std::string> texts{std::string()};
    bool complete = true;  // the whole sequence is fixed
};

Starts sequence_starts(std::string_view p);

// The characters or texts one element at `at` may stand for, and where it
// ends; nothing for an element that is not fixed. `complete` tells whether
// the element is fixed throughout (a group may be fixed only at its start).
struct Element {
    std::vector<std::string> options;
    std::size_t end = 0;
    bool complete = true;
};

std::optional<Element> element_at(std::string_view p, std::size_t at) {
    const char c = p[at];
    if (is_plain(c)) return Element{{std::string(1, c)}, at + 1};
    if (c == '\\') {
        // Escaped punctuation such as \. stands for itself; an escaped letter or digit such as \d
        // is a class and not fixed.
        if (at + 1 < p.size() && p[at + 1] > ' ' && p[at + 1] < 0x7F && !is_ascii_alnum(p[at + 1])) {
            return Element{{std::string(1, p[at + 1])}, at + 2};
        }
        return std::nullopt;
    }
    const std::size_t end = closing_of(p, at);
    if (end == std::string_view::npos) return std::nullopt;
    if (c == '[') {
        const std::string_view inside = p.substr(at + 1, end - at - 2);
        if (inside.empty() || inside.front() == '^') return std::nullopt;
        Element element{{}, end};
        for (std::size_t i = 0; i < inside.size(); ++i) {
            // A dash between two members makes a range, and any member is_plain rejects, even one
            // literal inside a class, makes the class not fixed.
            const bool range = inside[i] == '-' && i > 0 && i + 1 < inside.size();
            if (!is_plain(inside[i]) || range) return std::nullopt;
            element.options.emplace_back(1, inside[i]);
        }
        return element;
    }
    // Only a non-capturing group is read; a capturing group or look-around is not fixed. For
    // (?:gh[pousr]_...|github_pat_...) the options are ghp_, gho_, ghu_, ghs_, ghr_ and
    // github_pat_, and the group is incomplete because both alternatives stop at a range.
    if (p.substr(at).starts_with("(?:")) {
        Element element{{}, end};
        for (std::string_view alternative : top_level_alternatives(p.substr(at + 3, end - at - 4))) {
            Starts starts = sequence_starts(alternative);
            element.complete = element.complete && starts.complete;
            for (auto& text : starts.texts) element.options.push_back(std::move(text));
        }
        return element;
    }
    return std::nullopt;
}

Starts sequence_starts(std::string_view p) {
    Starts starts;
    std::size_t at = 0;
    while (at < p.size()) {
        const auto element = element_at(p, at);
        // A quantified element is left out entirely, since it may be absent or repeated; the texts
        // so far stay as the result.
        if (!element || (element->end < p.size() && is_quantifier(p[element->end]))) {
            starts.complete = false;
            return starts;
        }
        // Past the cap the product is not formed, and the texts so far are kept and marked
        // incomplete.
        if (starts.texts.size() * element->options.size() > max_prefixes_per_pattern) {
            starts.complete = false;
            return starts;
        }
        std::vector<std::string> grown;
        for (const std::string& text : starts.texts) {
            for (const std::string& option : element->options) grown.push_back(text + option);
        }
        starts.texts = std::move(grown);
        at = element->end;
        // Nothing can follow a group fixed only at its start. Example: (?:sk|pk|rk)_(?:live|test)_
        // gives 3 × 2 = 6 texts such as sk_live_ and rk_test_ before the range class stops it.
        if (!element->complete) {
            starts.complete = false;
            return starts;
        }
    }
    return starts;
}

// The base64url form of the opening of a JSON object, {" and a letter.
bool opens_json_object(std::string_view prefix) {
    // For eyJ, the token pattern's fixed start, the three characters decode to two whole bytes
    // that begin {" and so count.
    const auto decoded = decode_base64url(prefix);
    return decoded && decoded->starts_with("{\"");
}

bool is_printable_object(std::string_view text) {
    return text.size() >= 2 && text.front() == '{' && text.back() == '}' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7F; });
}

bool reads_hex_runs(std::string_view pattern) {
    // Only these two spellings of the class are recognised.
    return pattern.find("0-9a-fA-F") != std::string_view::npos || pattern.find("0-9A-Fa-f") != std::string_view::npos;
}

std::array<KindChecks, kKindCount> build_checks() {
    std::array<KindChecks, kKindCount> all;
    for (const BuiltinPattern& p : builtin_patterns()) {
        // All patterns of one kind add to the same entry, and the flags only ever turn on.
        KindChecks& checks = all[kind_index(p.kind)];
        checks.validated = checks.validated || p.validator != nullptr;
        checks.hex_digits = checks.hex_digits || reads_hex_runs(p.pattern);
        // A pattern that reports a capture group does not begin its finding with its fixed start,
        // so only whole-match patterns give prefixes; its flags still count.
        if (p.group != 0) continue;
        for (std::string& prefix : literal_prefixes(p.pattern)) {
            // Each prefix is kept once per kind even when several patterns share it; json_prefixes
            // is a subset of prefixes.
            if (std::find(checks.prefixes.begin(), checks.prefixes.end(), prefix) != checks.prefixes.end()) continue;
            if (opens_json_object(prefix)) checks.json_prefixes.push_back(prefix);
            checks.prefixes.push_back(std::move(prefix));
        }
    }
    return all;
}

const BuiltOnce<std::array<KindChecks, kKindCount>> kChecks{build_checks};

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (is_ascii_digit(c)) return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

const KindChecks& checks_of(DetectorKind kind) { return (*kChecks)[kind_index(kind)]; }

std::vector<std::string> literal_prefixes(std::string_view pattern) {
    // A leading look-behind matches no text and is stepped over. For the AWS key pattern,
    // (?<![\w]) goes and the seven four-letter words of the group that follows remain.
    if (pattern.starts_with("(?<!") || pattern.starts_with("(?<=")) {
        const std::size_t end = closing_of(pattern, 0);
        if (end == std::string_view::npos) return {};
        pattern.remove_prefix(end);
    }
    // Case folding lets any spelling match, and top-level alternatives share no start, so either
    // gives none.
    if (pattern.starts_with("(?i)") || top_level_alternatives(pattern).size() > 1) return {};
    std::vector<std::string> prefixes = sequence_starts(pattern).texts;
    // Short starts are dropped only after the product, so they still served to build longer ones.
    std::erase_if(prefixes, [](const std::string& p) { return p.size() < min_prefix_length; });
    return prefixes;
}

std::optional<std::string> decode_base64url(std::string_view text) {
    std::string bytes;
    // bits holds only the bits not yet emitted, never more than 13.
    unsigned bits = 0, pending = 0;
    for (char c : text) {
        const int value = base64url_value(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<char>((bits >> pending) & 0xFF));
            bits &= (1u << pending) - 1;
        }
    }
    // An empty text gives an empty string, not nothing. Bits short of a byte are discarded, so
    // three characters give two bytes and four give three.
    return bytes;
}

bool vouches_for(const KindChecks& checks, std::string_view reading, MatchSpan span, std::size_t at, char read) {
    const std::string_view found = reading.substr(span.start, span.end - span.start);
    const std::size_t offset = at - span.start;
    const char taken = reading[at];
    for (const std::string& prefix : checks.prefixes) {
        // Only a prefix the finding itself begins with counts, and only when at falls inside it.
        if (offset < prefix.size() && found.starts_with(prefix)) return true;
    }
    // The segment between dots that holds the character.
    const std::size_t dot_before = found.rfind('.', offset);
    const std::size_t segment_start = dot_before == std::string_view::npos ? 0 : dot_before + 1;
    // With no dot after the character, find gives npos and the length overshoots, so substr takes
    // the rest of the finding.
    const std::string_view segment = found.substr(segment_start, found.find('.', offset) - segment_start);
    for (const std::string& prefix : checks.json_prefixes) {
        // The segment must decode whole to printable {...} text; a character outside the alphabet,
        // such as '=', fails the decode.
        if (!segment.starts_with(prefix)) continue;
        const auto decoded = decode_base64url(segment);
        if (decoded && is_printable_object(*decoded)) return true;
    }
    // A change between digit, letter and other sign is vouched only for kinds with a validator.
    if (checks.validated && char_class(read) != char_class(taken)) return true;
    return checks.hex_digits && is_hex_digit(taken) && !is_hex_digit(read);
}

bool may_vouch_for(const KindChecks& checks, std::string_view reading, std::size_t at, char read) {
    const char taken = reading[at];
    if (checks.validated && char_class(read) != char_class(taken)) return true;
    if (checks.hex_digits && is_hex_digit(taken) && !is_hex_digit(read)) return true;
    for (const std::string& prefix : checks.prefixes) {
        // Starting at at + 1 − prefix.size() finds only occurrences close enough to reach at, and
        // unlike vouches_for the prefix need not start a finding. Example: prefix eyJ and at 5
        // search from 3, so eyJ starting at 3, 4 or 5 counts.
        const std::size_t from = at + 1 >= prefix.size() ? at + 1 - prefix.size() : 0;
        if (reading.find(prefix, from) <= at) return true;  // a fixed start covering it
    }
    for (const std::string& prefix : checks.json_prefixes) {
        // Any earlier occurrence counts, however far back, since a dotted segment may be long.
        if (reading.rfind(prefix, at) != std::string_view::npos) return true;  // a segment it may lie in
    }
    return false;
}

}  // namespace murkline
