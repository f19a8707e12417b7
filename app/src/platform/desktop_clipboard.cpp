/*
 * Reads images from and offers images to the desktop clipboard through GTK. read_image asks the
 * owner which targets it offers, puts "image/png" ahead of the other image kinds, and decodes the
 * first one that succeeds, checking the declared size before any pixels are decoded. offer_image
 * hands GTK a heap OfferedImage that holds PNG and BMP bytes; GTK calls provide when another
 * program asks for one of them and release when the offer ends. sequence_number counts
 * owner-change signals after pumping pending events. DesktopClipboardAccess adapts all this to the
 * Clipboard interface, and it can only be built from a DesktopClipboard that open returned.
 */
#include "platform/desktop_clipboard.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <thread>

#include "platform/dib_v5.hpp"
#include "platform/image_file_decoder.hpp"
#include "platform/image_header.hpp"
#include "platform/opencv_image_codec.hpp"

namespace murkline::app {

namespace {

// Holds both encodings so either offered target can be served at any time until release deletes
// it. GTK holds it as user data, so it must stay alive until then.
struct OfferedImage {
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> bmp;
};

// These values come back to provide as `info` and tell it which target was asked for. They must
// match the entries in offer_image's target table.
constexpr guint kPngInfo = 1;
constexpr guint kBmpInfo = 2;

// 8 is the bit size of each unit, so the length is a byte count. Any `info` other than kPngInfo is
// served the BMP bytes.
void provide(::GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto* offered = static_cast<const OfferedImage*>(data);
    const std::vector<std::uint8_t>& bytes = info == kPngInfo ? offered->png : offered->bmp;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, bytes.data(),
                           static_cast<gint>(bytes.size()));
}

// Runs when the offer is replaced or ownership is lost. After it, the OfferedImage pointer must
// not be used again.
void release(::GtkClipboard*, gpointer data) { delete static_cast<OfferedImage*>(data); }

// `counter` points at Impl::owner_changes, which must outlive the connection. The destructor
// disconnects the handler for that reason.
void count_owner_change(::GtkClipboard*, GdkEvent*, gpointer counter) { ++*static_cast<std::uint64_t*>(counter); }

// Handles at most 10000 events that are already queued, without blocking. Signal handlers and
// clipboard requests then run even when there is no main loop, and a steady stream of events
// cannot hold the caller forever.
void pump_pending() {
    for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// The decoder for a clipboard image target. Only the kinds our own decoders
// read are taken: they refuse a declared size above the decoding limit before
// allocating, which the toolkit's generic image loader does not.
std::optional<ImageFormat> format_of_target(std::string_view target) {
    if (target == "image/png") return ImageFormat::Png;
    // The comparison is exact and case-sensitive, so both "image/x-ms-bmp" and "image/x-MS-bmp"
    // are listed.
    if (target == "image/bmp" || target == "image/x-bmp" || target == "image/x-ms-bmp" ||
        target == "image/x-MS-bmp") {
        return ImageFormat::Bmp;
    }
    if (target == "image/jpeg" || target == "image/jpg" || target == "image/pjpeg") return ImageFormat::Jpeg;
    return std::nullopt;
}

// Computes width * height * 4 in 64 bits, which is the RGBA size this function returns, and
// refuses it before decoding. For example, a declared 16384 x 16384 gives 1,073,741,824 bytes,
// above the 536,870,912-byte limit.
Result<RgbaImage> decode_png_target(std::string_view png) {
    Result<ImageHeader> header = read_image_header(ImageFormat::Png, png);
    if (!header) return make_error(header.error());
    if (std::uint64_t{header->width} * header->height * 4 > kMaxDecodedBytes) {
        return make_error("clipboard image too large");
    }
    RgbaImage image;
    // The decoder fills image.width and image.height through its reference parameters.
    Result<std::vector<std::uint8_t>> rgba = decode_png_to_rgba(png, image.width, image.height);
    if (!rgba) return make_error(rgba.error());
    image.bytes = std::move(rgba.value());
    return image;
}

// BMP and JPEG carry no alpha we keep: every pixel gets 255.
Result<RgbaImage> decode_opaque_target(ImageFormat format, std::string_view bytes) {
    Result<RgbPixmap> rgb = decode_image_bytes(format, bytes);
    if (!rgb) return make_error(rgb.error());
    RgbaImage image{rgb->width, rgb->height, {}};
    // This product does not overflow in practice because decode_image_bytes has already capped
    // width * height at the decoding limit.
    const std::size_t pixels = static_cast<std::size_t>(rgb->width) * rgb->height;
    image.bytes.resize(pixels * 4);
    // Each 3-byte RGB pixel becomes a 4-byte RGBA pixel. For i = 2, bytes 6 to 8 are read and
    // bytes 8 to 11 are written.
    for (std::size_t i = 0; i < pixels; ++i) {
        image.bytes[4 * i] = rgb->pixels[3 * i];
        image.bytes[4 * i + 1] = rgb->pixels[3 * i + 1];
        image.bytes[4 * i + 2] = rgb->pixels[3 * i + 2];
        image.bytes[4 * i + 3] = 255;
    }
    return image;
}

Result<RgbaImage> read_target(::GtkClipboard* clipboard, const std::string& target, ImageFormat format) {
    // Blocks until the owner answers. A null result means it sent nothing for this target.
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target.c_str(), FALSE));
    if (!data) return make_error("the clipboard owner gave no data");
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    // A negative length becomes an empty view, which every header reader rejects.
    const std::string_view view(reinterpret_cast<const char*>(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
    Result<RgbaImage> out = format == ImageFormat::Png ? decode_png_target(view) : decode_opaque_target(format, view);
    // The data is freed only after decoding, because `view` points into it.
    gtk_selection_data_free(data);
    return out;
}

}  // namespace

// Impl lives on the heap, so the counter address given to the signal handler stays fixed for the
// object's life. The GtkClipboard comes from gtk_clipboard_get and is not freed here.
struct DesktopClipboard::Impl {
    ::GtkClipboard* clipboard = nullptr;
    std::uint64_t owner_changes = 0;
    gulong handler = 0;
};

DesktopClipboard::DesktopClipboard() : impl_(std::make_unique<Impl>()) {}

DesktopClipboard::~DesktopClipboard() {
    // Disconnecting stops GTK from writing into the counter after Impl is destroyed.
    if (impl_->clipboard && impl_->handler) g_signal_handler_disconnect(impl_->clipboard, impl_->handler);
}

std::unique_ptr<DesktopClipboard> DesktopClipboard::open() {
    // Fails without a usable display. The caller then gets nullptr, not a half-built object.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    std::unique_ptr<DesktopClipboard> cb(new DesktopClipboard());
    cb->impl_->clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb->impl_->clipboard) return nullptr;
    cb->impl_->handler = g_signal_connect(cb->impl_->clipboard, "owner-change", G_CALLBACK(count_owner_change),
                                          &cb->impl_->owner_changes);
    return cb;
}

Result<RgbaImage> DesktopClipboard::read_image() {
    ::GtkClipboard* cb = impl_->clipboard;
    GdkAtom* targets = nullptr;
    gint count = 0;
    // Returns false when there is no owner or the owner offers no targets.
    if (!gtk_clipboard_wait_for_targets(cb, &targets, &count)) return make_error("no clipboard content");
    // "image/png" first, then the other image kinds in the order offered.
    std::vector<std::pair<std::string, ImageFormat>> candidates;
    for (gint i = 0; i < count; ++i) {
        gchar* name = gdk_atom_name(targets[i]);
        // A null atom name becomes an empty string, which format_of_target rejects.
        const std::string target = name ? name : "";
        g_free(name);
        const std::optional<ImageFormat> format = format_of_target(target);
        if (!format) continue;
        if (*format == ImageFormat::Png) {
            // Offered targets ["image/bmp", "image/jpeg", "image/png"] give the candidates png,
            // bmp, jpeg.
            candidates.insert(candidates.begin(), {target, *format});
        } else {
            candidates.emplace_back(target, *format);
        }
    }
    // The names have already been copied into `candidates`, so the atom array can be released
    // here.
    g_free(targets);
    // A target that fails to read or decode falls through to the next one. If every candidate
    // fails, only the generic error below is returned.
    for (const auto& [target, format] : candidates) {
        Result<RgbaImage> image = read_target(cb, target, format);
        if (image) return image;
    }
    return make_error("no image on the clipboard");
}

bool DesktopClipboard::offer_image(std::vector<std::uint8_t> png, std::vector<std::uint8_t> bmp) {
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("image/png"), 0, kPngInfo},
        {const_cast<gchar*>("image/bmp"), 0, kBmpInfo},
    };
    // On success GTK owns `offered` and frees it through release. On failure the callbacks are not
    // used, so it is deleted here.
    auto* offered = new OfferedImage{std::move(png), std::move(bmp)};
    if (!gtk_clipboard_set_with_data(impl_->clipboard, targets, G_N_ELEMENTS(targets), provide, release, offered)) {
        delete offered;
        return false;
    }
    // Lets a clipboard manager keep a copy of these targets when store_for_exit asks it to.
    gtk_clipboard_set_can_store(impl_->clipboard, targets, G_N_ELEMENTS(targets));
    // Processes the ownership change and any queued requests right away, since no main loop may be
    // running.
    pump_pending();
    return true;
}

std::uint64_t DesktopClipboard::sequence_number() {
    // Pumping first makes any owner-change events that are already queued count before the value
    // is read.
    pump_pending();
    return impl_->owner_changes;
}

// Asks a clipboard manager to take the stored targets, so the content outlasts the process.
void DesktopClipboard::store_for_exit() { gtk_clipboard_store(impl_->clipboard); }

void pump_display_events_for(unsigned milliseconds) {
    // Sleeps in 5 ms steps until the deadline, so 100 ms gives about 20 passes. Events are handled
    // only when a default display exists.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const bool gui = gdk_display_get_default() != nullptr;
    while (std::chrono::steady_clock::now() < until) {
        if (gui) pump_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

class DesktopClipboardAccess final : public Clipboard {
public:
    explicit DesktopClipboardAccess(std::unique_ptr<DesktopClipboard> clipboard) : clipboard_(std::move(clipboard)) {}
    // Runs before clipboard_ is destroyed, so the stored offer is still there to hand over.
    ~DesktopClipboardAccess() override { clipboard_->store_for_exit(); }

    Result<ClipboardImage> read_image() override {
        Result<RgbaImage> image = clipboard_->read_image();
        if (!image) return make_error(image.error());
        return ClipboardImage{image->width, image->height, std::move(image->bytes)};
    }

    Status write_image(std::span<const std::uint8_t> png, std::span<const std::uint8_t> bitmap) override {
        // `bitmap` is a bare DIB block, so it gets the 14-byte BMP file header before being
        // offered as "image/bmp". The PNG bytes are copied into a vector.
        if (!clipboard_->offer_image({png.begin(), png.end()}, bmp_file_from_dib(bitmap))) {
            return make_error("The native clipboard is not accessible due to being held by another party.");
        }
        return ok_status();
    }

    std::uint64_t sequence_number() override { return clipboard_->sequence_number(); }

private:
    std::unique_ptr<DesktopClipboard> clipboard_;
};

}  // namespace

// Returns nullptr when GTK cannot start or no clipboard is available.
std::unique_ptr<Clipboard> open_desktop_clipboard() {
    std::unique_ptr<DesktopClipboard> clipboard = DesktopClipboard::open();
    if (!clipboard) return nullptr;
    return std::make_unique<DesktopClipboardAccess>(std::move(clipboard));
}

}  // namespace murkline::app
