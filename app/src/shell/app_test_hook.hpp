#pragma once
// A window for the desktop tests to read. Only the test build of the program
// (built with MURKLINE_TEST_HOOK) does anything here; the program itself
// keeps its plain title.

#include "main_window.hpp"

namespace murkline::app {

// In the test build: the window title follows the page, as
// "Murkline · {region count} regions · {status line}".
void install_test_hook(MainWindow& window);

}  // namespace murkline::app
