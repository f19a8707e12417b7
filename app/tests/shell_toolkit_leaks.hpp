#pragma once
// The toolkit, the web engine and their libraries keep memory for the life of
// the process (caches, type registrations, singletons). The sanitizer build's
// leak checker is told so, for the tests that drive them and for the program
// they start.

namespace murkline::app {

inline constexpr const char* kToolkitLeakSuppressions =
    "leak:libfontconfig.so\n"
    "leak:libjavascriptcoregtk-4.1.so\n"
    "leak:libwebkit2gtk-4.1.so\n"
    "leak:libglib-2.0.so\n"
    "leak:libgobject-2.0.so\n"
    "leak:libgio-2.0.so\n"
    "leak:libgtk-3.so\n"
    "leak:libgdk-3.so\n"
    "leak:libdbus-1.so\n"
    "leak:libpango\n"
    "leak:libharfbuzz.so\n"
    "leak:libcairo.so\n"
    "leak:libdbusmenu\n"
    "leak:libatk\n"
    "leak:libX11.so\n";

}  // namespace murkline::app
