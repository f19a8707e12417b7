/*
 * Turns mapping entries into CSV text: a header row, then one row per entry ordered by label. A
 * field is wrapped in double quotes only when it holds a comma, a double quote or a newline, and
 * any double quote inside it is doubled. Example: a"b,c becomes "a""b,c".
 */
#include "redaction/csv.hpp"

#include <algorithm>
#include <vector>

namespace murkline {

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string session_csv_text(std::span<const MappingEntry> entries) {
    std::vector<const MappingEntry*> rows;
    rows.reserve(entries.size());
    for (const MappingEntry& entry : entries) rows.push_back(&entry);
    // std::string compares as unsigned bytes, a prefix first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MappingEntry* a, const MappingEntry* b) { return a->label < b->label; });

    std::string out = "label,category,value\n";
    for (const MappingEntry* row : rows) {
        out += csv_field(row->label);
        out.push_back(',');
        out += csv_field(row->category);
        out.push_back(',');
        out += csv_field(row->value);
        out.push_back('\n');
    }
    return out;
}

}  // namespace murkline
