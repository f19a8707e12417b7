/*
 * Takes a screenshot by hiding the calling window, opening the desktop snip tool and waiting for a
 * new image to appear on the clipboard, then stores that image as the session's current image. The
 * pixels go clipboard, RGB, PNG file in a fresh owner-only temporary directory, then are decoded
 * back; the directory is removed on every exit path. CaptureServices bundles the tool, the sleep
 * and the temporary directory so a test can swap them, and capture_screenshot fills it with the
 * real ones.
 */
#include "commands/screen_capture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "commands/clipboard_handle.hpp"
#include "commands/image_conversion.hpp"
#include "commands/image_intake.hpp"
#include "commands/image_store.hpp"
#include "common/random.hpp"
#include "platform/image_file_decoder.hpp"
#include "platform/snip_tool.hpp"
#include "redaction/image_encoding.hpp"

namespace murkline::app {

namespace fs = std::filesystem;

namespace {

// Only EEXIST collisions use up attempts; any other mkdir error stops at once.
constexpr int kDirectoryNameAttempts = 65536;

// The capture directory holds an unredacted screenshot: it goes away on every
// path once it exists.
class DirectoryRemover {
public:
    explicit DirectoryRemover(fs::path dir) : dir_(std::move(dir)) {}
    // The error-code overload keeps a failing removal from throwing out of a destructor.
    ~DirectoryRemover() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    DirectoryRemover(const DirectoryRemover&) = delete;
    DirectoryRemover& operator=(const DirectoryRemover&) = delete;

private:
    fs::path dir_;
};

std::uint64_t clipboard_sequence(AppState& state) {
    std::shared_ptr<Clipboard> clipboard = clipboard_handle(state);
    // Without a clipboard the number is 0 before and after, so no change is ever seen and the wait
    // ends as a cancel.
    return clipboard ? clipboard->sequence_number() : 0;
}

murkline::Result<ClipboardImage> read_clipboard_image(AppState& state) {
    std::shared_ptr<Clipboard> clipboard = clipboard_handle(state);
    if (!clipboard) return murkline::make_error("no clipboard");
    return clipboard->read_image();
}

murkline::Status write_capture_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Mode 0600 keeps the unredacted capture readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return murkline::make_error("Cannot write capture: " + std::string(std::strerror(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried with no progress counted.
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written would loop forever, so it is treated as a failure as well.
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "failed to write whole buffer";
            ::close(fd);
            return murkline::make_error("Cannot write capture: " + reason);
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that surfaced late, so its failure also fails the capture.
    if (::close(fd) != 0) return murkline::make_error("Cannot write capture: " + std::string(std::strerror(errno)));
    return murkline::ok_status();
}

// Steps from opening the tool up to the written capture file. Every outcome
// is followed by showing the window again. Quitting the program ends every
// wait at the next step, as a cancelled capture.
murkline::Status snip_to_file(CallingWindow& window, AppState& state, const CaptureServices& services,
                              const fs::path& capture_file) {
    // The number is taken before the tool opens, so only an image that arrives afterwards counts;
    // whatever was on the clipboard before is ignored.
    const std::uint64_t sequence_before = clipboard_sequence(state);
    if (murkline::Status opened = services.open_snip_tool(); !opened) return opened;
    const CaptureTiming& t = services.timing;
    const auto cancelled = [] { return murkline::make_error("CANCELLED"); };

    bool appeared = false;
    // First wait: up to appear_ms for the tool to show up; with the defaults that is 34 checks 150
    // ms apart.
    for (unsigned waited = 0; waited < t.appear_ms; waited += t.step_ms) {
        if (window.closing()) return cancelled();
        if (services.snip_tool_running()) {
            appeared = true;
            break;
        }
        services.sleep(t.step_ms);
    }
    // When the tool was never seen running, this wait is skipped and the clipboard is still
    // polled, which covers a tool that finished before the first check.
    if (appeared) {
        // Second wait: while the tool runs, for at most running_ms, three minutes by default.
        for (unsigned waited = 0; services.snip_tool_running() && waited < t.running_ms; waited += t.step_ms) {
            if (window.closing()) return cancelled();
            services.sleep(t.step_ms);
        }
    }
    std::optional<ClipboardImage> image;
    // Third wait: up to image_ms for a changed clipboard to yield an image; a change that does not
    // read as an image keeps the loop polling.
    for (unsigned waited = 0; waited < t.image_ms; waited += t.step_ms) {
        if (window.closing()) return cancelled();
        if (clipboard_sequence(state) != sequence_before) {
            auto read = read_clipboard_image(state);
            if (read) {
                image = std::move(read.value());
                break;
            }
        }
        services.sleep(t.step_ms);
    }
    // Running out of time without an image gives the same "CANCELLED" error as quitting.
    if (!image) return cancelled();

    auto rgb = rgb_from_clipboard_image(*image);
    if (!rgb) return murkline::make_error("Malformed capture image");
    // PNG is lossless, so the file round trip keeps the pixels exact.
    auto png = encode_image(*rgb, /*as_jpeg=*/false, 1.0);
    if (!png) return murkline::make_error(export_error_message(png.error()));
    return write_capture_file(capture_file, png.value());
}

}  // namespace

murkline::Result<fs::path> make_capture_directory(const fs::path& parent) {
    for (int attempt = 0; attempt < kDirectoryNameAttempts; ++attempt) {
        fs::path dir = parent / ("murkline-capture-" + random_alphanumeric(6));
        // mkdir fails with EEXIST when the name is taken instead of reusing the directory, so the
        // result is always a directory this call created.
        if (::mkdir(dir.c_str(), 0700) == 0) return dir;
        if (errno != EEXIST) {
            return murkline::make_error("Cannot create a temporary directory in " + parent.string() + ": " +
                                        std::strerror(errno));
        }
    }
    return murkline::make_error("Cannot create a temporary directory in " + parent.string() +
                                ": too many temporary directories exist");
}

fs::path system_temp_directory() {
    // TMPDIR is taken as it is, without checking that it exists: a bad value
    // shows up as the directory-creation error rather than being replaced by
    // another place on the quiet.
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    fs::path temp = (tmpdir != nullptr && *tmpdir != '\0') ? fs::path(tmpdir) : fs::path("/tmp");
    std::error_code ec;
    fs::path absolute = fs::absolute(temp, ec);
    // When absolute fails, the path is returned as it was, possibly relative.
    return ec ? temp : absolute;
}

CaptureServices default_capture_services(const AppConfig& config) {
    CaptureServices services;
    services.open_snip_tool = [] { return open_snip_tool(); };
    services.snip_tool_running = [] { return snip_tool_running(); };
    services.sleep = config.wait;
    // Without a configured wait, sleeping is real time in milliseconds.
    if (!services.sleep) services.sleep = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    services.temp_dir = system_temp_directory();
    return services;
}

murkline::Result<ImageInfoDto> capture_screenshot_with(CallingWindow& window, AppState& state,
                                                       const CaptureServices& services) {
    auto dir = make_capture_directory(services.temp_dir);
    if (!dir) return murkline::make_error(dir.error());
    // Declared right after the directory exists, so every return below, error and cancel included,
    // removes it with the capture inside.
    DirectoryRemover remover(*dir);
    const fs::path capture_file = *dir / "capture.png";

    window.hide();
    services.sleep(services.timing.pause_after_hide_ms);
    murkline::Status outcome = snip_to_file(window, state, services, capture_file);
    // While the program quits the window stays hidden; otherwise it returns whether the capture
    // worked, failed or was cancelled.
    if (!window.closing()) {
        window.show();
        window.focus();
    }
    if (!outcome) return murkline::make_error(outcome.error());

    auto image = decode_image_file(capture_file);
    if (!image) return murkline::make_error("Cannot read capture: " + image.error());
    std::error_code ec;
    // The capture file is removed as soon as it is decoded, ahead of the directory removal at
    // return.
    fs::remove(capture_file, ec);
    return store_intake_image(state, std::move(image.value()), std::nullopt, "(capture)");
}

murkline::Result<ImageInfoDto> capture_screenshot(CallingWindow& window, AppState& state) {
    return capture_screenshot_with(window, state, default_capture_services(state.config));
}

}  // namespace murkline::app
