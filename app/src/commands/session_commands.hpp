#pragma once
// The session's pseudonym mapping as the page sees it.

#include <string>

#include "common/result.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// "label,category,value" and one row per label in byte order of the labels.
std::string session_csv(AppState& state);
// Forgets every pseudonym; image, revision, OCR cache and prepared export stay.
void session_clear(AppState& state);
// Writes the text atomically at the path (parents created); the error is the
// write's own text.
murkline::Status write_text_file(const std::string& path, const std::string& contents);
// The pseudonym of a value for a kind name; "unknown category" otherwise.
murkline::Result<std::string> relabel(AppState& state, const std::string& value, const std::string& category);

}  // namespace murkline::app
