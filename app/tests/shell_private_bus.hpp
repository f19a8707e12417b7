#pragma once
// Set in the environment of a shell test process that runs on its own
// session bus (see shell_tests_main.cpp).

namespace murkline::app {

inline constexpr const char* kPrivateBusMark = "MURKLINE_TEST_PRIVATE_BUS";

}  // namespace murkline::app
