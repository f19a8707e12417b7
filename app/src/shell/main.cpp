/*
 * Hands argc and argv to app_main and returns its exit status.
 */
#include "app_main.hpp"

int main(int argc, char** argv) { return murkline::app::app_main(argc, argv); }
