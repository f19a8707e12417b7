/*
 * Gives each distinct detected value a stable bracketed label of the form [code-n], where the code
 * comes from the value's detector kind and n counts up per code. Values are normalised before
 * lookup (white space trimmed, and lower-cased for the kinds that fold case), so variants of one
 * value share a label. The mapping keeps three tables in step: labels by code and normalised
 * value, one entry per label for export, and one counter per code.
 */
#include "redaction/session_mapping.hpp"

#include <algorithm>

#include "common/unicode_text.hpp"

namespace murkline {

namespace {

bool folds_case(DetectorKind kind) {
    switch (kind) {
        case DetectorKind::Hostname:
        case DetectorKind::Email:
        case DetectorKind::MacHomePath:
        case DetectorKind::WindowsProfilePath: return true;
        default: return false;
    }
}

std::string normalise(std::string_view value, DetectorKind kind) {
    const std::string_view trimmed = trim_white_space(value);
    return folds_case(kind) ? to_lower_full(trimmed) : std::string(trimmed);
}

}  // namespace

std::vector<MappingEntry> SessionMapping::entries() const {
    std::vector<MappingEntry> out;
    out.reserve(entries_by_label_.size());
    for (const auto& [label, entry] : entries_by_label_) out.push_back(entry);
    // Labels are compared as plain strings, so for one code "[X-10]" sorts before "[X-2]".
    std::sort(out.begin(), out.end(),
              [](const MappingEntry& a, const MappingEntry& b) { return a.label < b.label; });
    return out;
}

void SessionMapping::clear() {
    labels_by_key_.clear();
    entries_by_label_.clear();
    counters_by_code_.clear();
}

std::string label_for(SessionMapping& mapping, std::string_view value, DetectorKind kind) {
    const std::string_view code = label_code(kind);
    std::string normalised = normalise(value, kind);

    // The NUL between code and value keeps the two parts of the key apart, so the same text found
    // by two kinds of detector gets two labels.
    std::string key;
    key.reserve(code.size() + 1 + normalised.size());
    key.append(code);
    key.push_back('\0');
    key.append(normalised);

    if (auto found = mapping.labels_by_key_.find(key); found != mapping.labels_by_key_.end()) {
        return found->second;
    }

    // operator[] creates a missing counter at zero, so the first label for a code is numbered 1.
    std::uint64_t& counter = mapping.counters_by_code_[std::string(code)];
    ++counter;
    const std::string number = std::to_string(counter);
    std::string label;
    label.reserve(code.size() + number.size() + 3);
    label.push_back('[');
    label.append(code);
    label.push_back('-');
    label.append(number);
    label.push_back(']');

    mapping.labels_by_key_.emplace(std::move(key), label);
    mapping.entries_by_label_.insert_or_assign(
        label, MappingEntry{label, std::string(code), std::move(normalised), std::string(value),
                            std::string(kind_name(kind))});
    return label;
}

}  // namespace murkline
