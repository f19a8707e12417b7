/*
 * Three in-memory implementations of the clipboard, calling window and tray item interfaces keep
 * all their state in public fields. A test sets a field to choose the next answer, makes the
 * calls, then reads the fields to see what was asked. FakeClipboard answers reads from `image` and
 * records writes. FakeWindow logs each call by name. FakeTrayItem keeps its text, or refuses every
 * change.
 */
#pragma once
// In-memory stand-ins for the platform interfaces, for the tests. They
// record what was asked of them.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/calling_window.hpp"
#include "platform/clipboard.hpp"
#include "platform/tray_menu.hpp"

namespace murkline::app {

class FakeClipboard final : public Clipboard {
public:
    // What read_image answers; none: "no image".
    std::optional<ClipboardImage> image;
    // When set, write_image fails with this text.
    std::optional<std::string> write_failure;
    // Copies of the bytes from the last successful write_image; a failed write leaves these,
    // writes and sequence as they were.
    std::vector<std::uint8_t> written_png;
    std::vector<std::uint8_t> written_bitmap;
    // Starts at 1 and rises by one per successful write, so comparing two sequence_number answers
    // shows whether a write happened between them.
    std::uint64_t sequence = 1;
    int writes = 0;

    murkline::Result<ClipboardImage> read_image() override {
        if (!image) return murkline::make_error("no image on the clipboard");
        return *image;
    }
    murkline::Status write_image(std::span<const std::uint8_t> png,
                                 std::span<const std::uint8_t> bitmap) override {
        // Checked before anything is recorded, so a failing write changes no field.
        if (write_failure) return murkline::make_error(*write_failure);
        written_png.assign(png.begin(), png.end());
        written_bitmap.assign(bitmap.begin(), bitmap.end());
        ++writes;
        ++sequence;
        return murkline::ok_status();
    }
    std::uint64_t sequence_number() override { return sequence; }
};

class FakeWindow final : public CallingWindow {
public:
    std::vector<std::string> calls;  // "hide", "show", "focus" in call order
    bool hide() override { calls.emplace_back("hide"); return true; }
    bool show() override { calls.emplace_back("show"); return true; }
    bool focus() override { calls.emplace_back("focus"); return true; }
};

class FakeTrayItem final : public TrayMenuItem {
public:
    explicit FakeTrayItem(std::string initial, bool refuse = false)
        : text(std::move(initial)), refuse_changes(refuse) {}
    std::string text;
    bool refuse_changes = false;
    bool set_text(const std::string& new_text) override {
        // A refused change keeps the old text and reports false.
        if (refuse_changes) return false;
        text = new_text;
        return true;
    }
};

}  // namespace murkline::app
