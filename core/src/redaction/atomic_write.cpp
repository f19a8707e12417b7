#include "redaction/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

#include "common/random.hpp"

namespace murkline {
namespace {

namespace fs = std::filesystem;

std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string at_path(const std::string& text, const fs::path& path) {
    return text + " at path " + quote_path(path);
}

bool is_name_taken(int error) { return error == EEXIST || error == EADDRINUSE || error == EINTR; }

mode_t current_umask() {
    // Reading the mask without changing it; umask() itself always sets one.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
            } catch (const std::exception&) {
                break;
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// An open file descriptor, closed when the write ends. A named temporary
// file is also removed unless it became the target.
class TempFile {
public:
    TempFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
        ::close(fd_);
    }
    int fd() const { return fd_; }
    // The name the file has on disk now, if any.
    void named(fs::path path) { path_ = std::move(path); }
    void placed() { path_.clear(); }

private:
    int fd_;
    fs::path path_;
};

Status write_all(int fd, std::span<const std::uint8_t> bytes, const fs::path& shown_path) {
    constexpr std::size_t kMaxWrite = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxWrite));
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error(at_path(os_error_text(errno), shown_path));
        }
        if (n == 0) return make_error(at_path("failed to write whole buffer", shown_path));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return ok_status();
}

// Refusals the rename would not make by itself: a read-only file refuses to
// be replaced even for a user whose rights would let the rename through, and
// a link to a directory is refused like the directory, where the rename
// would quietly put a file in place of the link.
Status check_replaceable(const fs::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return ok_status();
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return make_error(os_error_text(EACCES));
    if (S_ISLNK(st.st_mode)) {
        struct stat followed {};
        if (::stat(target.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode)) {
            return make_error(os_error_text(EISDIR));
        }
    }
    return ok_status();
}

// The new file takes over the permission bits of the file it replaces (the
// mapping CSV holds the original secrets; a private file stays private),
// with its owner and group where the system lets us. Bits meant for a group
// the file cannot keep are dropped rather than granted to another group.
// A new file gets 0666 less the umask.
Status give_final_mode(int fd, const fs::path& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        if (::fchmod(fd, 0666 & ~current_umask()) != 0) return make_error(os_error_text(errno));
        return ok_status();
    }
    mode_t mode = old.st_mode & 0777;
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return make_error(os_error_text(errno));
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        mine.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(070);
    }
    if (::fchmod(fd, mode) != 0) return make_error(os_error_text(errno));
    return ok_status();
}

void sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the file is in place already; this only makes the rename durable
    ::close(fd);
}

// Everything between a complete, flushed temporary file and the rename.
Status prepare_to_replace(int fd, const fs::path& target) {
    if (Status replaceable = check_replaceable(target); !replaceable) return replaceable;
    return give_final_mode(fd, target);
}

Status write_through_named_file(const fs::path& target, const fs::path& dir, std::span<const std::uint8_t> bytes,
                                const std::function<std::string()>& next_name) {
    int fd = -1;
    fs::path temp_path;
    for (std::size_t attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
        temp_path = dir / next_name();
        fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && !is_name_taken(errno)) return make_error(at_path(os_error_text(errno), temp_path));
    }
    if (fd < 0) return make_error(at_path("too many temporary files exist", dir));
    TempFile temp(fd, temp_path);

    if (Status written = write_all(fd, bytes, temp_path); !written) return written;
    if (::fsync(fd) != 0) return make_error(os_error_text(errno));
    if (Status ready = prepare_to_replace(fd, target); !ready) return ready;
    if (::rename(temp_path.c_str(), target.c_str()) != 0) return make_error(os_error_text(errno));
    temp.placed();
    sync_directory(dir);
    return ok_status();
}

// Gives the unnamed file `fd` the name `path`; 0 or the error number. The
// /proc form needs no privilege; the AT_EMPTY_PATH form works without /proc.
int link_unnamed(int fd, const fs::path& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    if (error == EEXIST) return error;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return error;
}

// Nothing when the file system cannot make or name an unnamed file; the
// caller then writes through a named sibling instead.
std::optional<Status> write_through_unnamed_file(const fs::path& target, const fs::path& dir,
                                                 std::span<const std::uint8_t> bytes,
                                                 const std::function<std::string()>& next_name) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    TempFile temp(fd, {});
    // Messages name the file by the sibling name it would be linked under.
    fs::path sibling = dir / next_name();

    if (Status written = write_all(fd, bytes, sibling); !written) return written;
    if (::fsync(fd) != 0) return make_error(os_error_text(errno));
    if (Status ready = prepare_to_replace(fd, target); !ready) return ready;

    // A new target appears complete in one step, and no name is ever left.
    int linked = link_unnamed(fd, target);
    if (linked == 0) {
        sync_directory(dir);
        return ok_status();
    }
    if (linked != EEXIST) return std::nullopt;

    // A link never replaces an existing file: the file gets a sibling name
    // and is renamed over the target at once, so a name is visible only
    // between these two calls.
    for (std::size_t attempt = 0;; ++attempt) {
        linked = link_unnamed(fd, sibling);
        if (linked == 0) break;
        if (!is_name_taken(linked)) return std::nullopt;
        if (attempt + 1 == kTempNameAttempts) return make_error(at_path("too many temporary files exist", dir));
        sibling = dir / next_name();
    }
    temp.named(sibling);
    if (::rename(sibling.c_str(), target.c_str()) != 0) return make_error(os_error_text(errno));
    temp.placed();
    sync_directory(dir);
    return ok_status();
}

}  // namespace

std::string quote_path(const fs::path& path) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::string& text = path.native();
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0xF];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

Status write_atomic_with_names(const fs::path& target, std::span<const std::uint8_t> bytes,
                               const std::function<std::string()>& next_name, TemporaryFile kind) {
    // The system would end the name at the NUL and write to another file.
    if (target.native().find('\0') != std::string::npos) {
        return make_error(at_path("the path contains a NUL character", target));
    }
    std::error_code ec;
    const fs::path parent = target.parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return make_error(os_error_text(ec));
    }
    fs::path dir = parent.empty() ? fs::path(".") : parent;
    if (dir.is_relative()) {
        const fs::path cwd = fs::current_path(ec);
        if (ec) return make_error(os_error_text(ec));
        dir = cwd / dir;
    }
    if (kind == TemporaryFile::unnamed) {
        if (std::optional<Status> done = write_through_unnamed_file(target, dir, bytes, next_name)) return *done;
    }
    return write_through_named_file(target, dir, bytes, next_name);
}

Status write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
    return write_atomic_with_names(target, bytes, [] { return ".tmp" + random_alphanumeric(6); },
                                   TemporaryFile::unnamed);
}

}  // namespace murkline
