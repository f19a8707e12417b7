// export_image and copy_redacted: the prepared export leaves the program
// exactly as the page was shown it, never over the image's own source file.
#include <filesystem>

#include "commands/clipboard_handle.hpp"
#include "commands/export_guard.hpp"
#include "commands/image_conversion.hpp"
#include "commands/image_intake.hpp"
#include "platform/dib_v5.hpp"
#include "platform/opencv_image_codec.hpp"
#include "redaction/atomic_write.hpp"
#include "redaction/image_encoding.hpp"

namespace murkline::app {

namespace {

constexpr const char* kExportExpired = "Export expired";
constexpr const char* kClipboardBusy = "The native clipboard is not accessible due to being held by another party.";
constexpr const char* kClipboardConversion =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";

const PreparedExport* find_export(const SessionState& session, const std::string& snapshot_id) {
    if (!session.prepared_export || session.prepared_export->id != snapshot_id) return nullptr;
    return &*session.prepared_export;
}

}  // namespace

murkline::Status export_image(AppState& state, const std::string& snapshot_id, const std::string& format,
                              double quality, const std::string& out_path) {
    auto session = state.session.lock();
    const PreparedExport* prepared = find_export(*session, snapshot_id);
    if (!prepared) return murkline::make_error(kExportExpired);
    if (prepared->source_path && would_overwrite_source(out_path, *prepared->source_path)) {
        return murkline::make_error("Refusing to overwrite the source file");
    }
    const bool as_jpeg = format == "jpg" || format == "jpeg";
    auto bytes = encode_image(prepared->image, as_jpeg, quality);
    if (!bytes) return murkline::make_error(export_error_message(bytes.error()));
    murkline::Status written = write_atomic(out_path, bytes.value());
    if (!written) return murkline::make_error(export_error_message(ExportError::io(written.error())));
    return murkline::ok_status();
}

murkline::Status copy_redacted(AppState& state, const std::string& snapshot_id) {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
    {
        // The pixels are taken as prepared; the session is not held while the
        // clipboard waits for the main loop.
        auto session = state.session.lock();
        const PreparedExport* prepared = find_export(*session, snapshot_id);
        if (!prepared) return murkline::make_error(kExportExpired);
        rgba = rgba_from_rgb(prepared->image);
        width = prepared->image.width;
        height = prepared->image.height;
    }
    // Both formats are made before the clipboard is touched, so a failure
    // leaves whatever the user had on it.
    auto png = encode_rgba_png(rgba, width, height);
    if (!png) return murkline::make_error(kClipboardConversion);
    auto bitmap = build_dib_v5(rgba, width, height);
    if (!bitmap) return murkline::make_error(kClipboardConversion);
    std::shared_ptr<Clipboard> clipboard = clipboard_handle(state);
    if (!clipboard) return murkline::make_error(kClipboardBusy);
    return clipboard->write_image(*png, *bitmap);
}

}  // namespace murkline::app
