#pragma once
// Files dropped on the window reach the page as an event with their paths;
// the web view never sees the drop, so it can never navigate to the file.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace murkline::app {

// Local paths of a text/uri-list: file:// URIs only, percent-decoded;
// comments, other schemes, remote hosts and names that are not UTF-8 are
// left out.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

using FileDropHandler = std::function<void(std::vector<std::string> paths)>;

// Takes over drops of files from other programs on `widget`; drags inside
// the page itself are left to the web view.
void intercept_file_drops(GtkWidget* widget, FileDropHandler on_drop);

}  // namespace murkline::app
