/*
 * Gives the page the session's pseudonym mapping: as CSV, cleared, or as one value's label, plus
 * writing text such as that CSV to a file. Every mapping access takes the session lock; the file
 * write takes none.
 */
#include "commands/session_commands.hpp"

#include <cstdint>
#include <span>

#include "redaction/csv.hpp"
#include "redaction/atomic_write.hpp"
#include "redaction/session_mapping.hpp"

namespace murkline::app {

std::string session_csv(AppState& state) {
    auto session = state.session.lock();
    // The entries are copied out under the lock and formatted from that copy.
    const std::vector<MappingEntry> entries = session->mapping.entries();
    return session_csv_text(entries);
}

void session_clear(AppState& state) {
    auto session = state.session.lock();
    session->mapping.clear();
}

murkline::Status write_text_file(const std::string& path, const std::string& contents) {
    // The system would end the name at the NUL and write to another file.
    if (path.find('\0') != std::string::npos) {
        return murkline::make_error("invalid path " + quote_path(path) + ": it contains a NUL character");
    }
    // The string's bytes go to the file unchanged, with no newline or encoding conversion.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
    auto written = write_atomic(path, std::span<const std::uint8_t>(bytes, contents.size()));
    if (!written) return murkline::make_error(written.error());
    return murkline::ok_status();
}

murkline::Result<std::string> relabel(AppState& state, const std::string& value, const std::string& category) {
    const std::optional<DetectorKind> kind = kind_from_name(category);
    // The category is checked before the lock is taken, so an unknown name never touches the
    // session.
    if (!kind) return murkline::make_error("unknown category");
    auto session = state.session.lock();
    return label_for(session->mapping, value, *kind);
}

}  // namespace murkline::app
