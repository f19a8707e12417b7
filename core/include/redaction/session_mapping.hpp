#pragma once
// The session's pseudonym memory: every distinct value found during a session
// gets a stable label such as [EMAIL-1], numbered per label code from 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "detection/kinds.hpp"

namespace murkline {

struct MappingEntry {
    std::string label;     // "[CODE-n]"
    std::string code;      // the kind's label code
    std::string key;       // the normalised value, without the code in front
    std::string value;     // the value as first passed in, untrimmed
    std::string category;  // the kind name of the value that created the label
    bool operator==(const MappingEntry&) const = default;
};

class SessionMapping {
public:
    // Every entry, sorted by label in byte order.
    std::vector<MappingEntry> entries() const;
    std::size_t size() const { return entries_by_label_.size(); }
    bool empty() const { return entries_by_label_.empty(); }
    // Forgets every label; numbering starts again at 1 for every code.
    void clear();

private:
    friend std::string label_for(SessionMapping& mapping, std::string_view value, DetectorKind kind);

    // Key: label code, NUL, normalised value.
    std::unordered_map<std::string, std::string> labels_by_key_;
    std::unordered_map<std::string, MappingEntry> entries_by_label_;
    std::unordered_map<std::string, std::uint64_t> counters_by_code_;
};

// The label of `value` found by a detector of `kind`, creating it when the
// normalised value has none yet. The value is trimmed of white space and, for
// host names, e-mail addresses and user names, lower-cased; other kinds keep
// their letter case. The two user-name kinds share the code USER and so one
// numbering and one key space.
std::string label_for(SessionMapping& mapping, std::string_view value, DetectorKind kind);

}  // namespace murkline
