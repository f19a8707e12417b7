#pragma once
// The desktop clipboard through GTK. Reading takes "image/png" first, then any
// other image target of a kind our decoders read (BMP, JPEG), each refused
// above the decoding limit before anything is allocated for it; writing offers the redacted image as "image/png" and as
// "image/bmp" (a version-5 bitmap), and asks the clipboard manager to keep it
// after the program exits. The sequence number counts the clipboard's owner
// changes, as reported by the display server. Every GTK call is made on the
// main loop's thread (main_loop_call.hpp); a caller on another thread waits
// for it there, and no call runs a loop of its own.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/clipboard.hpp"
#include "platform/image_file_decoder.hpp"

namespace murkline::app {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;  // R, G, B, A per pixel, top row first
};

class DesktopClipboard {
public:
    // None when no display can be opened.
    static std::unique_ptr<DesktopClipboard> open();
    ~DesktopClipboard();
    DesktopClipboard(const DesktopClipboard&) = delete;
    DesktopClipboard& operator=(const DesktopClipboard&) = delete;

    Result<RgbaImage> read_image();
    // Replaces the clipboard content; false when the clipboard cannot be taken.
    bool offer_image(std::vector<std::uint8_t> png, std::vector<std::uint8_t> bmp);
    std::uint64_t sequence_number();
    // Hands our content to the clipboard manager, so it outlives the process.
    void store_for_exit();

private:
    DesktopClipboard();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes the bytes of one clipboard image target into RGBA; refused with
// "clipboard image too large" before any pixel buffer exists when the decoder's
// pixels or the result would pass the decoding limit.
Result<RgbaImage> decode_clipboard_image(ImageFormat format, std::string_view bytes);

// The command layer's clipboard on the desktop; none without a display. The
// bitmap block is offered as an "image/bmp" file. Dropping it hands the
// content to the clipboard manager, so a copy survives the program's exit.
std::unique_ptr<Clipboard> open_desktop_clipboard();

// Waits about `milliseconds`. On the main thread outside main-loop callbacks
// (tests, tools) the display's events run meanwhile (owner changes, selection
// requests); elsewhere the main loop runs by itself and this is a plain sleep.
void pump_display_events_for(unsigned milliseconds);

}  // namespace murkline::app
