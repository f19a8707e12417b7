#include "redaction/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/random.hpp"

namespace murkline {
namespace {

std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string at_path(const std::string& text, const std::filesystem::path& path) {
    return text + " at path " + quote_path(path);
}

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

// The open temporary file; removed and closed unless released after the rename.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!renamed_) ::unlink(path_.c_str());
        ::close(fd_);
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    void mark_renamed() { renamed_ = true; }

private:
    int fd_;
    std::filesystem::path path_;
    bool renamed_ = false;
};

Status write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    constexpr std::size_t kMaxWrite = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxWrite));
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error(at_path(os_error_text(errno), path));
        }
        if (n == 0) return make_error(at_path("failed to write whole buffer", path));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return ok_status();
}

// A read-only file refuses to be replaced, even for a user whose rights
// would let the rename through.
bool is_read_only_file(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the file is in place already; this only makes the rename durable
    ::close(fd);
}

}  // namespace

std::string quote_path(const std::filesystem::path& path) {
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

Status write_atomic_with_names(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                               const std::function<std::string()>& next_name) {
    // The system would end the name at the NUL and write to another file.
    if (target.native().find('\0') != std::string::npos) {
        return make_error(at_path("the path contains a NUL character", target));
    }
    std::error_code ec;
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return make_error(os_error_text(ec));
    }
    std::filesystem::path dir = parent.empty() ? std::filesystem::path(".") : parent;
    if (dir.is_relative()) {
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) return make_error(os_error_text(ec));
        dir = cwd / dir;
    }

    int fd = -1;
    std::filesystem::path temp_path;
    for (std::size_t attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
        temp_path = dir / next_name();
        fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != EADDRINUSE && errno != EINTR) {
            return make_error(at_path(os_error_text(errno), temp_path));
        }
    }
    if (fd < 0) return make_error(at_path("too many temporary files exist", dir));
    TempFile temp(fd, temp_path);

    if (Status written = write_all(temp.fd(), bytes, temp.path()); !written) return written;
    if (::fsync(temp.fd()) != 0) return make_error(os_error_text(errno));
    if (::fchmod(temp.fd(), 0666 & ~current_umask()) != 0) return make_error(os_error_text(errno));
    if (is_read_only_file(target)) return make_error(os_error_text(EACCES));
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return make_error(os_error_text(errno));
    temp.mark_renamed();
    sync_directory(dir);
    return ok_status();
}

Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    return write_atomic_with_names(target, bytes, [] { return ".tmp" + random_alphanumeric(6); });
}

}  // namespace murkline
