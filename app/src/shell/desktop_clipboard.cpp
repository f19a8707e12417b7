/*
 * GTK clipboard access for the command layer. A read asks for the targets, ranks the image ones,
 * fetches each one's bytes through main-loop callbacks, and decodes them on the caller's thread. A
 * write hands a heap OfferedImage of PNG and BMP bytes to GTK, which serves it from provide and
 * frees it in release. DesktopClipboard keeps the clipboard, the owner-change handler id and a
 * counter that handler bumps, and reaches them only through run_on_main_loop or
 * await_on_main_loop. DesktopClipboardAccess wraps it as the command layer's Clipboard.
 */
#include "desktop_clipboard.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <thread>

#include "main_loop_call.hpp"
#include "platform/dib_v5.hpp"
#include "platform/image_file_decoder.hpp"
#include "platform/image_header.hpp"
#include "platform/opencv_image_codec.hpp"

namespace murkline::app {

namespace {

// The bytes served for each offered target. GTK's clipboard owns this from a successful
// set_with_data until release deletes it.
struct OfferedImage {
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> bmp;
};

// The info values of offer_image's target entries; provide serves png for kPngInfo and bmp for any
// other value.
constexpr guint kPngInfo = 1;
constexpr guint kBmpInfo = 2;

void provide(::GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto* offered = static_cast<const OfferedImage*>(data);
    const std::vector<std::uint8_t>& bytes = info == kPngInfo ? offered->png : offered->bmp;
    // Format 8 means the length counts single bytes.
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, bytes.data(),
                           static_cast<gint>(bytes.size()));
}

void release(::GtkClipboard*, gpointer data) { delete static_cast<OfferedImage*>(data); }

// The counter is Impl::owner_changes. It changes only on the main loop, where this signal fires
// and where sequence_number reads it.
void count_owner_change(::GtkClipboard*, GdkEvent*, gpointer counter) { ++*static_cast<std::uint64_t*>(counter); }

// The decoder for a clipboard image target. Only the kinds our own decoders
// read are taken: they refuse a declared size above the decoding limit before
// allocating, which the toolkit's generic image loader does not.
std::optional<ImageFormat> format_of_target(std::string_view target) {
    if (target == "image/png") return ImageFormat::Png;
    if (target == "image/bmp" || target == "image/x-bmp" || target == "image/x-ms-bmp" ||
        target == "image/x-MS-bmp") {
        return ImageFormat::Bmp;
    }
    if (target == "image/jpeg" || target == "image/jpg" || target == "image/pjpeg") return ImageFormat::Jpeg;
    return std::nullopt;
}

// decode_png_to_rgba writes the width and height into the image through its reference parameters.
Result<RgbaImage> decode_png_target(std::string_view png) {
    RgbaImage image;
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
    // The product is taken in size_t so a large width times height does not wrap in 32 bits. For
    // example, 2 x 2 gives 4 pixels and 16 RGBA bytes.
    const std::size_t pixels = static_cast<std::size_t>(rgb->width) * rgb->height;
    image.bytes.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        image.bytes[4 * i] = rgb->pixels[3 * i];
        image.bytes[4 * i + 1] = rgb->pixels[3 * i + 1];
        image.bytes[4 * i + 2] = rgb->pixels[3 * i + 2];
        image.bytes[4 * i + 3] = 255;
    }
    return image;
}

using TargetsDone = std::function<void(std::vector<std::string>)>;
using ContentsDone = std::function<void(std::optional<std::string>)>;

void on_targets(::GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
    // Takes back the callback that request_targets allocated, so it is freed after this single
    // call.
    std::unique_ptr<TargetsDone> done(static_cast<TargetsDone*>(data));
    std::vector<std::string> names;
    // Null atoms give an empty list, which read_image reports as "no clipboard content".
    for (gint i = 0; atoms != nullptr && i < count; ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        names.emplace_back(name ? name : "");
        g_free(name);
    }
    (*done)(std::move(names));
}

void on_contents(::GtkClipboard*, GtkSelectionData* data, gpointer user) {
    std::unique_ptr<ContentsDone> done(static_cast<ContentsDone*>(user));
    gint length = -1;
    const guchar* bytes = data != nullptr ? gtk_selection_data_get_data_with_length(data, &length) : nullptr;
    // No data or a negative length gives nullopt, and read_image skips that candidate.
    if (bytes == nullptr || length < 0) return (*done)(std::nullopt);
    (*done)(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
}

// The clipboard's targets, asked for on the main loop without waiting there.
std::vector<std::string> request_targets(::GtkClipboard* clipboard) {
    auto names = await_on_main_loop<std::vector<std::string>>([clipboard](TargetsDone done) {
        gtk_clipboard_request_targets(clipboard, on_targets, new TargetsDone(std::move(done)));
    });
    // When the main-loop wait yields no value, the result is an empty target list.
    return names ? std::move(*names) : std::vector<std::string>{};
}

// The bytes the owner gives for one target; none when it gives nothing.
std::optional<std::string> request_contents(::GtkClipboard* clipboard, const std::string& target) {
    auto bytes = await_on_main_loop<std::optional<std::string>>([clipboard, target](ContentsDone done) {
        gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target.c_str(), FALSE), on_contents,
                                       new ContentsDone(std::move(done)));
    });
    return bytes ? std::move(*bytes) : std::nullopt;
}

}  // namespace

Result<RgbaImage> decode_clipboard_image(ImageFormat format, std::string_view bytes) {
    Result<ImageHeader> header = read_image_header(format, bytes);
    if (!header) return make_error(header.error());
    // The decoder's pixels (eight bytes each for 16-bit RGBA) and the RGBA
    // result both stay within the limit.
    if (exceeds_decoding_limit(*header, 4)) return make_error("clipboard image too large");
    // Only PNG keeps its alpha; BMP and JPEG go through the opaque path.
    return format == ImageFormat::Png ? decode_png_target(bytes) : decode_opaque_target(format, bytes);
}

// The main-loop-only state: the CLIPBOARD selection, the owner-change count and the signal handler
// id.
struct DesktopClipboard::Impl {
    ::GtkClipboard* clipboard = nullptr;
    std::uint64_t owner_changes = 0;
    gulong handler = 0;
};

DesktopClipboard::DesktopClipboard() : impl_(std::make_unique<Impl>()) {}

DesktopClipboard::~DesktopClipboard() {
    Impl* impl = impl_.get();
    // The disconnect runs on the main loop, where the handler fires, so the counter it writes is
    // not freed while that handler runs; the returned value is ignored.
    run_on_main_loop([impl] {
        if (impl->clipboard && impl->handler) g_signal_handler_disconnect(impl->clipboard, impl->handler);
        return true;
    });
}

std::unique_ptr<DesktopClipboard> DesktopClipboard::open() {
    auto opened = run_on_main_loop([]() -> DesktopClipboard* {
        // GTK is initialised on the main loop. A failure there, or no value from run_on_main_loop,
        // leaves open returning null.
        if (!gtk_init_check(nullptr, nullptr)) return nullptr;
        ::GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!clipboard) return nullptr;
        auto* cb = new DesktopClipboard();
        cb->impl_->clipboard = clipboard;
        cb->impl_->handler =
            g_signal_connect(clipboard, "owner-change", G_CALLBACK(count_owner_change), &cb->impl_->owner_changes);
        return cb;
    });
    return std::unique_ptr<DesktopClipboard>(opened.value_or(nullptr));
}

Result<RgbaImage> DesktopClipboard::read_image() {
    ::GtkClipboard* cb = impl_->clipboard;
    const std::vector<std::string> targets = request_targets(cb);
    if (targets.empty()) return make_error("no clipboard content");
    // "image/png" first, then the other image kinds in the order offered.
    std::vector<std::pair<std::string, ImageFormat>> candidates;
    for (const std::string& target : targets) {
        const std::optional<ImageFormat> format = format_of_target(target);
        if (!format) continue;
        if (*format == ImageFormat::Png) {
            candidates.insert(candidates.begin(), {target, *format});
        } else {
            candidates.emplace_back(target, *format);
        }
    }
    // The bytes are decoded here, on the caller's thread, not on the main loop.
    for (const auto& [target, format] : candidates) {
        const std::optional<std::string> bytes = request_contents(cb, target);
        // A target that yields no bytes, or bytes that fail to decode, moves the loop on to the
        // next candidate.
        if (!bytes) continue;
        Result<RgbaImage> image = decode_clipboard_image(format, *bytes);
        if (image) return image;
    }
    return make_error("no image on the clipboard");
}

bool DesktopClipboard::offer_image(std::vector<std::uint8_t> png, std::vector<std::uint8_t> bmp) {
    // The same static table is given to set_with_data and set_can_store, and its info values
    // select the bytes in provide.
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("image/png"), 0, kPngInfo},
        {const_cast<gchar*>("image/bmp"), 0, kBmpInfo},
    };
    ::GtkClipboard* cb = impl_->clipboard;
    auto* offered = new OfferedImage{std::move(png), std::move(bmp)};
    // From here on the offered bytes belong to the main loop's clipboard.
    const bool taken = run_on_main_loop([cb, offered] {
                           if (!gtk_clipboard_set_with_data(cb, targets, G_N_ELEMENTS(targets), provide, release,
                                                            offered)) {
                               // When setting fails, GTK ignores the callbacks and never calls
                               // release, so the bytes are freed here.
                               delete offered;
                               return false;
                           }
                           // Names the targets the clipboard manager may save when store_for_exit
                           // calls gtk_clipboard_store.
                           gtk_clipboard_set_can_store(cb, targets, G_N_ELEMENTS(targets));
                           return true;
                       }).value_or(false);
    return taken;
}

std::uint64_t DesktopClipboard::sequence_number() {
    Impl* impl = impl_.get();
    // Gives 0 when the main-loop call yields no value.
    return run_on_main_loop([impl] { return impl->owner_changes; }).value_or(0);
}

void DesktopClipboard::store_for_exit() {
    ::GtkClipboard* cb = impl_->clipboard;
    run_on_main_loop([cb] {
        gtk_clipboard_store(cb);
        return true;
    });
}

void pump_display_events_for(unsigned milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Off the main thread the main loop runs by itself: a plain sleep.
    if (!on_main_thread() || main_loop_detail::in_callback() || gdk_display_get_default() == nullptr) {
        std::this_thread::sleep_until(until);
        return;
    }
    while (std::chrono::steady_clock::now() < until) {
        // Each pass dispatches up to 10000 ready events without blocking, then sleeps 5 ms. The
        // deadline is checked only between passes, so the wait can run one pass past it.
        for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

class DesktopClipboardAccess final : public Clipboard {
public:
    explicit DesktopClipboardAccess(std::unique_ptr<DesktopClipboard> clipboard) : clipboard_(std::move(clipboard)) {}
    // Storing on destruction lets the clipboard manager keep the last offered image after exit.
    ~DesktopClipboardAccess() override { clipboard_->store_for_exit(); }

    Result<ClipboardImage> read_image() override {
        Result<RgbaImage> image = clipboard_->read_image();
        if (!image) return make_error(image.error());
        return ClipboardImage{image->width, image->height, std::move(image->bytes)};
    }

    Status write_image(std::span<const std::uint8_t> png, std::span<const std::uint8_t> bitmap) override {
        // The PNG span is copied into a vector, and the bitmap block is turned into a BMP file for
        // the "image/bmp" target.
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

std::unique_ptr<Clipboard> open_desktop_clipboard() {
    std::unique_ptr<DesktopClipboard> clipboard = DesktopClipboard::open();
    // Without a display there is no clipboard, and callers get null.
    if (!clipboard) return nullptr;
    return std::make_unique<DesktopClipboardAccess>(std::move(clipboard));
}

}  // namespace murkline::app
