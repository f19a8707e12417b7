/*
 * Tests of the atomic file writer and of quote_path. Each test gets a fresh directory from mkdtemp
 * and checks the written bytes, the modes and groups the result ends up with, how temporary names
 * are picked and retried, the exact error texts, and that no file starting with ".tmp" is left
 * behind. write_with runs the same checks over both kinds of temporary file with random ".tmp"
 * names. Tests that need unnamed files skip themselves where the file system cannot make them.
 * Tests that change the umask, file size limit, signal handling or current directory set them back
 * before they assert.
 */
#include "redaction/atomic_write.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <optional>
#include <thread>
#include <iterator>

#include "common/random.hpp"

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
        // mkdtemp overwrites the six X's in place, so the mutable string itself becomes the new
        // directory's path.
        std::string pattern = (fs::temp_directory_path() / "murkline-write-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // Owner rights are put back on the directory first so remove_all can enter and empty it.
        // Errors go to ec, so teardown never throws.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Names of the temporary files left anywhere under the test directory.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 is a prefix test: only names that begin with ".tmp" count.
            if (name.rfind(".tmp", 0) == 0) names.push_back(name);
        }
        return names;
    }

    fs::path dir_;
};

// Every test that runs over both kinds of temporary file writes through this.
Status write_with(TemporaryFile kind, const fs::path& target, std::span<const std::uint8_t> bytes) {
    // The generator is called once per attempt. Its ".tmp" prefix is what leftovers() searches
    // for.
    return write_atomic_with_names(target, bytes, [] { return ".tmp" + random_alphanumeric(6); }, kind);
}

const char* kind_name(TemporaryFile kind) { return kind == TemporaryFile::unnamed ? "unnamed" : "named"; }

constexpr TemporaryFile kBothKinds[] = {TemporaryFile::unnamed, TemporaryFile::named};

// Whether the file system under `dir` makes files without a name.
bool has_unnamed_files(const fs::path& dir) {
    // O_TMPFILE fails on kernels or file systems that cannot make unnamed files, and then the
    // tests that need them skip.
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits.
    return st.st_mode & 07777;
}

TEST_F(AtomicWrite, WritesTheBytesAndLeavesNoTemporaryFile) {
    // The empty string checks that a zero-byte file is still created.
    for (const std::string& content : {std::string("name,label\nalice,[USER-1]\n"), std::string()}) {
        const fs::path target = dir_ / "out.csv";
        ASSERT_TRUE(write_atomic(target, bytes_of(content)).ok());
        EXPECT_EQ(read_file(target), content);
        EXPECT_EQ(fs::file_size(target), content.size());
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(AtomicWrite, ReplacesAnExistingFileInOneStep) {
    for (const TemporaryFile kind : kBothKinds) {
        SCOPED_TRACE(kind_name(kind));
        const fs::path target = dir_ / "image.png";
        std::ofstream(target) << "old content";
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        // A reader that opened the old file keeps seeing all of it: the new
        // content arrives as a different file put into place.
        const int reader = ::open(target.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);

        ASSERT_TRUE(write_with(kind, target, bytes_of("new")).ok());
        EXPECT_EQ(read_file(target), "new");
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        // A different inode shows that a new file was renamed over the name, not that the old file
        // was rewritten in place.
        EXPECT_NE(before.st_ino, after.st_ino);
        char buffer[32] = {};
        // 11 is the length of "old content". The zero-filled buffer supplies the terminator
        // EXPECT_STREQ needs.
        EXPECT_EQ(::pread(reader, buffer, sizeof buffer, 0), 11);
        EXPECT_STREQ(buffer, "old content");
        ::close(reader);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(AtomicWrite, TheFileGetsTheUsualModeNotTheTemporaryOne) {
    for (const TemporaryFile kind : kBothKinds) {
        const fs::path target = dir_ / (std::string(kind_name(kind)) + ".png");
        // With umask 027, a file created with 0666 gets 0640. Getting that here shows the result
        // does not keep the temporary file's private 0600.
        const mode_t old_mask = ::umask(027);
        const Status status = write_with(kind, target, bytes_of("x"));
        ::umask(old_mask);
        ASSERT_TRUE(status.ok()) << kind_name(kind);
        EXPECT_EQ(mode_of(target), 0640u) << kind_name(kind);
    }
}

TEST_F(AtomicWrite, AReplacedFileKeepsItsPermissionBits) {
    // The umask would give 0644; the file being replaced decides instead.
    const mode_t old_mask = ::umask(022);
    for (const TemporaryFile kind : kBothKinds) {
        // The list includes modes the umask could never produce, such as 0200 (write only), 0755
        // and 0666, so a match can only come from the replaced file.
        for (const mode_t mode : {0600u, 0640u, 0604u, 0660u, 0755u, 0200u, 0666u}) {
            SCOPED_TRACE(std::string(kind_name(kind)) + " mode " + std::to_string(mode));
            const fs::path target = dir_ / "mapping.csv";
            std::ofstream(target) << "old secrets";
            ASSERT_EQ(::chmod(target.c_str(), mode), 0);
            ASSERT_TRUE(write_with(kind, target, bytes_of("new secrets")).ok());
            EXPECT_EQ(read_file(target), "new secrets");
            EXPECT_EQ(mode_of(target), mode);
            // Removing the target makes the next iteration start with a new file whose mode is set
            // only by chmod.
            fs::remove(target);
        }
    }
    ::umask(old_mask);
}

TEST_F(AtomicWrite, AReplacedFileKeepsItsGroupOrGrantsTheGroupNothing) {
    // Group bits copied onto a file of another group would hand the content
    // to that group's members.
    if (::geteuid() != 0) GTEST_SKIP() << "needs the rights to give files to other users and groups";
    constexpr uid_t kOtherUser = 65534;
    constexpr gid_t kOtherGroup = 4242;  // a group the other user is not in
    // Every user may write in the directory, so the unprivileged child can create its temporary
    // file there.
    fs::permissions(dir_, fs::perms::all);
    struct Case {
        const char* writer;
        bool as_other_user;
        gid_t group_after;
        mode_t mode_after;
    };
    // The root writer may keep kOtherGroup and its 0640. The other user cannot give a file to
    // kOtherGroup, so its file ends up in its own group (kOtherUser, set by setgid) with the group
    // bits cleared to 0600.
    const Case cases[] = {
        {"a writer who may keep the group", false, kOtherGroup, 0640},
        {"a writer outside the group", true, kOtherUser, 0600},
    };
    for (const TemporaryFile kind : kBothKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind_name(kind)) + ", " + c.writer);
            const fs::path target = dir_ / "shared.csv";
            std::ofstream(target) << "old";
            ASSERT_EQ(::chown(target.c_str(), c.as_other_user ? kOtherUser : 0, kOtherGroup), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Supplementary groups are dropped and the gid is set before the uid, because
                // after setuid the child could no longer change them. Exit code 2 marks a setup
                // failure, and 1 a failed write.
                if (c.as_other_user && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
                                        ::setuid(kOtherUser) != 0)) {
                    ::_exit(2);
                }
                ::_exit(write_with(kind, target, bytes_of("new")).ok() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(read_file(target), "new");
            EXPECT_EQ(st.st_gid, c.group_after);
            EXPECT_EQ(st.st_mode & 0777, c.mode_after);
            fs::remove(target);
        }
    }
}

TEST_F(AtomicWrite, MovesOnFromATakenTemporaryName) {
    // A file already holding the first generated name must survive. The writer has to notice the
    // name is taken and ask for another, which is why there are exactly two calls.
    std::ofstream(dir_ / ".tmpTAKEN1") << "someone else's";
    std::vector<std::string> names = {".tmpTAKEN1", ".tmpFRESH1"};
    std::size_t calls = 0;
    const Status status = write_atomic_with_names(dir_ / "b.csv", bytes_of("x"), [&] { return names.at(calls++); });
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(read_file(dir_ / ".tmpTAKEN1"), "someone else's");
    EXPECT_EQ(read_file(dir_ / "b.csv"), "x");
    // The fresh temporary name is gone because the file was renamed to b.csv.
    EXPECT_FALSE(fs::exists(dir_ / ".tmpFRESH1"));
}

TEST_F(AtomicWrite, TheNamedTemporaryFileIsPrivateWhileItIsWritten) {
    // Watch the directory from a second thread while a large write is under
    // way. (An unnamed temporary file cannot be seen in the directory at all.)
    // On a busy machine the watcher may not run during one write, so the
    // write is repeated until it has been seen, a bounded number of times.
    const mode_t old_mask = ::umask(0);
    std::atomic<bool> done{false};
    std::atomic<bool> watching{false};
    std::atomic<bool> seen_any{false};
    std::optional<mode_t> seen;
    // The watcher stops at the first ".tmp" entry it sees or when the writes are done. Setting
    // watching lets the main thread wait until the scan has really started.
    std::thread watcher([&] {
        while (!done && !seen_any) {
            watching = true;
            for (const auto& entry : fs::directory_iterator(dir_)) {
                struct stat st {};
                // stat fails if the temporary file was renamed between the listing and the stat.
                // The loop then just keeps scanning.
                if (entry.path().filename().string().rfind(".tmp", 0) == 0 && ::stat(entry.path().c_str(), &st) == 0) {
                    seen = st.st_mode & 0777;
                    seen_any = true;
                    break;
                }
            }
        }
    });
    while (!watching) std::this_thread::yield();
    // 32 MiB of the byte 7 keeps each write open long enough for a scan to catch it.
    const Bytes big(std::size_t{32} << 20, 7);
    Status status = murkline::ok_status();
    // At most 100 writes. The loop stops at the first failure or as soon as the watcher has seen
    // the file.
    for (int attempt = 0; attempt < 100 && status.ok() && !seen_any; ++attempt) {
        status = write_with(TemporaryFile::named, dir_ / "big.png", big);
    }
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
    // A bare file name has an empty parent path, so the directory used must be the current one,
    // changed to dir_ just for this call.
    const Status status = write_atomic("report.csv", bytes_of("a,b\n"));
    fs::current_path(previous);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(read_file(dir_ / "report.csv"), "a,b\n");
    EXPECT_TRUE(leftovers().empty());
    // Exactly one entry, report.csv, means nothing else was created next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicWrite, FailuresLeaveTheTargetAndNoTemporaryFile) {
    const fs::path read_only = dir_ / "locked.png";
    std::ofstream(read_only) << "keep me";
    // The directory stays writable, so only the target's own mode separates this case from a
    // successful replace.
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir_ / "a_directory");
    std::ofstream(dir_ / "a_file") << "in the way";
    fs::create_directory_symlink("a_directory", dir_ / "link_to_directory");
    // A chain of two links, to check that the directory is found through more than one hop.
    fs::create_symlink("link_to_directory", dir_ / "link_to_link");

    struct Case {
        const char* name;
        fs::path target;
        std::string message;
    };
    // Each expected text is the system's error string followed by "(os error N)", and optionally
    // by " at path " and the quoted path.
    const Case cases[] = {
        {"read-only target", read_only, "Permission denied (os error 13)"},
        {"target is a directory", dir_ / "a_directory", "Is a directory (os error 21)"},
        // Renaming would put a file in place of the link.
        {"target is a link to a directory", dir_ / "link_to_directory", "Is a directory (os error 21)"},
        {"target is a link to a link to a directory", dir_ / "link_to_link", "Is a directory (os error 21)"},
        {"parent is a file", dir_ / "a_file" / "out.png", "Not a directory (os error 20)"},
        // The system would stop the name at the NUL and write "a_file".
        {"NUL in the name", fs::path((dir_ / "a_file").string() + std::string(1, '\0') + ".png"),
         "the path contains a NUL character at path " + quote_path((dir_ / "a_file").string() + std::string(1, '\0') + ".png")},
    };
    // Every case runs for both kinds of temporary file, with the leftover check after each run.
    for (const TemporaryFile kind : kBothKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind_name(kind)) + ": " + c.name);
            const Status status = write_with(kind, c.target, bytes_of("new content"));
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error(), c.message);
            EXPECT_TRUE(leftovers().empty());
        }
    }
    // Once all the failures have run, every object in the way is still exactly as it was made.
    EXPECT_EQ(read_file(read_only), "keep me");
    EXPECT_TRUE(fs::is_directory(dir_ / "a_directory"));
    EXPECT_TRUE(fs::is_empty(dir_ / "a_directory"));
    EXPECT_EQ(fs::read_symlink(dir_ / "link_to_directory"), "a_directory");
    EXPECT_EQ(fs::read_symlink(dir_ / "link_to_link"), "link_to_directory");
    EXPECT_EQ(read_file(dir_ / "a_file"), "in the way");
}

TEST_F(AtomicWrite, AWriteThatStopsShortIsReportedWithTheTemporaryPath) {
    // A file size limit makes the second write fail part-way through.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // With SIGXFSZ ignored, going past the limit makes write fail with EFBIG (27) instead of
    // killing the test process.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit drops, to 16 bytes, so the 1000-byte write stops short and the old limit
    // can be restored.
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
    // The target was never created, and the partly written temporary file was removed.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, GivesUpWhenEveryTemporaryNameIsTaken) {
    std::ofstream(dir_ / ".tmpAAAAAA") << "taken";
    std::size_t calls = 0;
    // The generator always returns the same taken name, so every attempt collides.
    const Status status = write_atomic_with_names(dir_ / "out.png", bytes_of("x"), [&] {
        ++calls;
        return std::string(".tmpAAAAAA");
    });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "too many temporary files exist at path " + quote_path(dir_));
    // The writer tries exactly kTempNameAttempts names before giving up, and the message names the
    // directory rather than a file.
    EXPECT_EQ(calls, kTempNameAttempts);
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    EXPECT_EQ(read_file(dir_ / ".tmpAAAAAA"), "taken");
}

TEST_F(AtomicWrite, OtherCreateFailuresNameTheTemporaryPath) {
    // The name reaches into a subdirectory that does not exist, so creating the file fails with
    // ENOENT rather than with a name clash.
    const Status status =
        write_atomic_with_names(dir_ / "out.png", bytes_of("x"), [] { return std::string("missing/.tmpXXXXXX"); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "No such file or directory (os error 2) at path " + quote_path(dir_ / "missing/.tmpXXXXXX"));
}

TEST_F(AtomicWrite, AProcessKilledWhileWritingLeavesNoTemporaryFile) {
    if (!has_unnamed_files(dir_)) GTEST_SKIP() << "the file system here has no unnamed files";
    // Past the file size limit the system ends the process in the middle of
    // its write (SIGXFSZ), with no chance to clean up.
    struct Case {
        const char* name;
        std::optional<std::string> old_content;
    };
    const Case cases[] = {{"new target", std::nullopt}, {"existing target", "old content"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir_ / "mapping.csv";
        if (c.old_content) std::ofstream(target) << *c.old_content;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_DUMPABLE, 0);  // no core file
            // Soft and hard limits are both 16, and SIGXFSZ is reset to its default action, which
            // ends the child during its write.
            struct rlimit small {16, 16};
            ::setrlimit(RLIMIT_FSIZE, &small);
            ::signal(SIGXFSZ, SIG_DFL);
            (void)write_atomic(target, Bytes(1000, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must have died from SIGXFSZ. Any normal exit means the limit did not stop it
        // mid-write.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
        // A kill mid-write must leave an existing target untouched and must not create a missing
        // one.
        if (c.old_content) {
            EXPECT_EQ(read_file(target), *c.old_content);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        fs::remove(target);
    }
}

TEST_F(AtomicWrite, AnUnnamedFileReplacingATargetMovesOnFromTakenSiblingNames) {
    if (!has_unnamed_files(dir_)) GTEST_SKIP() << "the file system here has no unnamed files";
    std::ofstream(dir_ / ".tmpTAKEN1") << "someone else's";
    const fs::path target = dir_ / "b.csv";
    std::ofstream(target) << "old";
    const std::vector<std::string> names = {".tmpTAKEN1", ".tmpFRESH1"};
    std::size_t calls = 0;
    // Replacing an existing target still needs a sibling name, so the taken name is skipped here
    // just as for a named file.
    const Status status = write_atomic_with_names(
        target, bytes_of("new"), [&] { return names.at(calls++); }, TemporaryFile::unnamed);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(read_file(dir_ / ".tmpTAKEN1"), "someone else's");
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(fs::exists(dir_ / ".tmpFRESH1"));

    // With every sibling name taken the target stays as it was.
    calls = 0;
    // Every attempt returns the taken name, so the writer gives up after kTempNameAttempts tries
    // and leaves "new" in place.
    const Status full = write_atomic_with_names(
        target, bytes_of("newer"), [&] { ++calls; return std::string(".tmpTAKEN1"); }, TemporaryFile::unnamed);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "too many temporary files exist at path " + quote_path(dir_));
    EXPECT_EQ(calls, kTempNameAttempts);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(dir_ / ".tmpTAKEN1"), "someone else's");
}

TEST_F(AtomicWrite, ANewTargetFromAnUnnamedFileNeedsNoSiblingName) {
    if (!has_unnamed_files(dir_)) GTEST_SKIP() << "the file system here has no unnamed files";
    std::ofstream(dir_ / ".tmpTAKEN1") << "someone else's";
    // The generator only ever returns a taken name, yet the write succeeds. The unnamed file is
    // linked straight to the new target without a sibling name.
    std::size_t calls = 0;
    const Status status = write_atomic_with_names(
        dir_ / "new.csv", bytes_of("x"), [&] { ++calls; return std::string(".tmpTAKEN1"); }, TemporaryFile::unnamed);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(read_file(dir_ / "new.csv"), "x");
    EXPECT_EQ(read_file(dir_ / ".tmpTAKEN1"), "someone else's");
    EXPECT_EQ(calls, 1u);  // the name error messages would have used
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
