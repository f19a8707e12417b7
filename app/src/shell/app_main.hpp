#pragma once

namespace murkline::app {

// The program: single instance, application state, the main window with the
// page, the tray, then the event loop. Returns the process's exit code.
int app_main(int argc, char** argv);

}  // namespace murkline::app
