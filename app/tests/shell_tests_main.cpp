// The shell tests run on a session bus of their own: the tray icon they
// create must never reach the desktop of whoever runs them, and each test
// process starts with an empty bus. The program re-starts itself under
// dbus-run-session, on a bus that starts no services; listing the tests
// needs no bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell_private_bus.hpp"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing && std::getenv(murkline::app::kPrivateBusMark) == nullptr) {
        ::setenv(murkline::app::kPrivateBusMark, "1", 1);
        // GTK's accessibility bridge would start a bus service of its own.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        // Resolved here: in dbus-run-session's child /proc/self is another program.
        char self[4096];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            std::fprintf(stderr, "cannot find this test program\n");
            return 1;
        }
        self[length] = '\0';
        std::string config = std::string("--config-file=") + MURKLINE_TEST_BUS_CONFIG;
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), config.data(), const_cast<char*>("--"), self};
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("dbus-run-session", args.data());
        // Without dbus-run-session the tests that need the bus skip.
        std::fprintf(stderr, "dbus-run-session is not available; the tray tests are skipped\n");
        ::unsetenv(murkline::app::kPrivateBusMark);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
