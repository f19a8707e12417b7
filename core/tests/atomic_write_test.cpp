#include "redaction/atomic_write.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <optional>
#include <thread>
#include <iterator>

namespace murkline {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "murkline-write-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Names of the temporary files left anywhere under the test directory.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".tmp", 0) == 0) names.push_back(name);
        }
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicWrite, WritesTheBytesAndLeavesNoTemporaryFile) {
    for (const std::string& content : {std::string("name,label\nalice,[USER-1]\n"), std::string()}) {
        const fs::path target = dir_ / "out.csv";
        ASSERT_TRUE(write_atomic(target, bytes_of(content)).ok());
        EXPECT_EQ(read_file(target), content);
        EXPECT_EQ(fs::file_size(target), content.size());
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(AtomicWrite, ReplacesAnExistingFileInOneStep) {
    const fs::path target = dir_ / "image.png";
    std::ofstream(target) << "old content";
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    // A reader that opened the old file keeps seeing all of it: the new
    // content arrives as a different file renamed into place.
    const int reader = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    ASSERT_TRUE(write_atomic(target, bytes_of("new")).ok());
    EXPECT_EQ(read_file(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    char buffer[32] = {};
    EXPECT_EQ(::pread(reader, buffer, sizeof buffer, 0), 11);
    EXPECT_STREQ(buffer, "old content");
    ::close(reader);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, TheFileGetsTheUsualModeNotTheTemporaryOne) {
    const mode_t old_mask = ::umask(027);
    const Status status = write_atomic(dir_ / "a.png", bytes_of("x"));
    ::umask(old_mask);
    ASSERT_TRUE(status.ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicWrite, MovesOnFromATakenTemporaryName) {
    std::ofstream(dir_ / ".tmpTAKEN1") << "someone else's";
    std::vector<std::string> names = {".tmpTAKEN1", ".tmpFRESH1"};
    std::size_t calls = 0;
    const Status status = write_atomic_with_names(dir_ / "b.csv", bytes_of("x"), [&] { return names.at(calls++); });
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(read_file(dir_ / ".tmpTAKEN1"), "someone else's");
    EXPECT_EQ(read_file(dir_ / "b.csv"), "x");
    EXPECT_FALSE(fs::exists(dir_ / ".tmpFRESH1"));
}

TEST_F(AtomicWrite, TheTemporaryFileIsPrivateWhileItIsWritten) {
    // Watch the directory from a second thread while a large write is under way.
    const mode_t old_mask = ::umask(0);
    std::atomic<bool> done{false};
    std::optional<mode_t> seen;
    std::thread watcher([&] {
        while (!done && !seen) {
            for (const auto& entry : fs::directory_iterator(dir_)) {
                struct stat st {};
                if (entry.path().filename().string().rfind(".tmp", 0) == 0 && ::stat(entry.path().c_str(), &st) == 0) {
                    seen = st.st_mode & 0777;
                    break;
                }
            }
        }
    });
    const Status status = write_atomic(dir_ / "big.png", Bytes(std::size_t{32} << 20, 7));
    done = true;
    watcher.join();
    ::umask(old_mask);
    ASSERT_TRUE(status.ok());
    ASSERT_TRUE(seen.has_value()) << "the temporary file was never seen";
    EXPECT_EQ(*seen, 0600u);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "big.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(AtomicWrite, CreatesMissingParentDirectories) {
    const fs::path target = dir_ / "a" / "b" / "c" / "out.png";
    ASSERT_TRUE(write_atomic(target, bytes_of("png")).ok());
    EXPECT_EQ(read_file(target), "png");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, PathWithoutDirectoryGoesToTheCurrentDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    const Status status = write_atomic("report.csv", bytes_of("a,b\n"));
    fs::current_path(previous);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(read_file(dir_ / "report.csv"), "a,b\n");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicWrite, FailuresLeaveTheTargetAndNoTemporaryFile) {
    const fs::path read_only = dir_ / "locked.png";
    std::ofstream(read_only) << "keep me";
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir_ / "a_directory");
    std::ofstream(dir_ / "a_file") << "in the way";

    struct Case {
        const char* name;
        fs::path target;
        std::string message;
    };
    const Case cases[] = {
        {"read-only target", read_only, "Permission denied (os error 13)"},
        {"target is a directory", dir_ / "a_directory", "Is a directory (os error 21)"},
        {"parent is a file", dir_ / "a_file" / "out.png", "Not a directory (os error 20)"},
        // The system would stop the name at the NUL and write "a_file".
        {"NUL in the name", fs::path((dir_ / "a_file").string() + std::string(1, '\0') + ".png"),
         "the path contains a NUL character at path " + quote_path((dir_ / "a_file").string() + std::string(1, '\0') + ".png")},
    };
    for (const auto& c : cases) {
        const Status status = write_atomic(c.target, bytes_of("new content"));
        ASSERT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.error(), c.message) << c.name;
        EXPECT_TRUE(leftovers().empty()) << c.name;
    }
    EXPECT_EQ(read_file(read_only), "keep me");
    EXPECT_TRUE(fs::is_directory(dir_ / "a_directory"));
    EXPECT_TRUE(fs::is_empty(dir_ / "a_directory"));
    EXPECT_EQ(read_file(dir_ / "a_file"), "in the way");
}

TEST_F(AtomicWrite, AWriteThatStopsShortIsReportedWithTheTemporaryPath) {
    // A file size limit makes the second write fail part-way through.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const fs::path target = dir_ / "big.png";
    const Status status = write_atomic(target, Bytes(1000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(status.ok());
    // The temporary name is ".tmp" and six letters or digits, beside the target.
    const std::string prefix = "File too large (os error 27) at path " + quote_path(dir_ / ".tmp");
    ASSERT_EQ(status.error().rfind(prefix.substr(0, prefix.size() - 1), 0), 0u) << status.error();
    const std::string rest = status.error().substr(prefix.size() - 1);
    ASSERT_EQ(rest.size(), 7u) << rest;
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end() - 1, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    EXPECT_EQ(rest.back(), '"');
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, GivesUpWhenEveryTemporaryNameIsTaken) {
    std::ofstream(dir_ / ".tmpAAAAAA") << "taken";
    std::size_t calls = 0;
    const Status status = write_atomic_with_names(dir_ / "out.png", bytes_of("x"), [&] {
        ++calls;
        return std::string(".tmpAAAAAA");
    });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "too many temporary files exist at path " + quote_path(dir_));
    EXPECT_EQ(calls, kTempNameAttempts);
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    EXPECT_EQ(read_file(dir_ / ".tmpAAAAAA"), "taken");
}

TEST_F(AtomicWrite, OtherCreateFailuresNameTheTemporaryPath) {
    const Status status =
        write_atomic_with_names(dir_ / "out.png", bytes_of("x"), [] { return std::string("missing/.tmpXXXXXX"); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "No such file or directory (os error 2) at path " + quote_path(dir_ / "missing/.tmpXXXXXX"));
}

TEST(QuotePath, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        const char* path;
        const char* quoted;
    };
    const Case cases[] = {
        {"/tmp/out.png", "\"/tmp/out.png\""},
        {"C:\\out", "\"C:\\\\out\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
        {"bell\x07" "del\x7f", "\"bell\\u{7}del\\u{7f}\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_path(c.path), c.quoted) << c.path;
}

}  // namespace
}  // namespace murkline
