#include "platform/desktop_clipboard.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dib_v5.hpp"
#include "platform/image_file_decoder.hpp"
#include "platform/image_header.hpp"
#include "platform/opencv_image_codec.hpp"

namespace murkline::app {

namespace {

struct OfferedImage {
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> bmp;
};

constexpr guint kPngInfo = 1;
constexpr guint kBmpInfo = 2;

void provide(::GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto* offered = static_cast<const OfferedImage*>(data);
    const std::vector<std::uint8_t>& bytes = info == kPngInfo ? offered->png : offered->bmp;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, bytes.data(),
                           static_cast<gint>(bytes.size()));
}

void release(::GtkClipboard*, gpointer data) { delete static_cast<OfferedImage*>(data); }

void count_owner_change(::GtkClipboard*, GdkEvent*, gpointer counter) { ++*static_cast<std::uint64_t*>(counter); }

void pump_pending() {
    for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

Result<RgbaImage> image_from_pixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4)) {
        return make_error("unsupported clipboard image");
    }
    if (std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height) * 4 > kMaxDecodedBytes) {
        return make_error("clipboard image too large");
    }
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    out.bytes.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* dst = out.bytes.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            dst[4 * x] = row[channels * x];
            dst[4 * x + 1] = row[channels * x + 1];
            dst[4 * x + 2] = row[channels * x + 2];
            dst[4 * x + 3] = channels == 4 ? row[channels * x + 3] : 255;
        }
    }
    return out;
}

}  // namespace

struct DesktopClipboard::Impl {
    ::GtkClipboard* clipboard = nullptr;
    std::uint64_t owner_changes = 0;
    gulong handler = 0;
};

DesktopClipboard::DesktopClipboard() : impl_(std::make_unique<Impl>()) {}

DesktopClipboard::~DesktopClipboard() {
    if (impl_->clipboard && impl_->handler) g_signal_handler_disconnect(impl_->clipboard, impl_->handler);
}

std::unique_ptr<DesktopClipboard> DesktopClipboard::open() {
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
    if (!gtk_clipboard_wait_for_targets(cb, &targets, &count)) return make_error("no clipboard content");
    bool has_png = false;
    bool has_image = false;
    for (gint i = 0; i < count; ++i) {
        gchar* name = gdk_atom_name(targets[i]);
        has_png = has_png || std::strcmp(name, "image/png") == 0;
        has_image = has_image || std::strncmp(name, "image/", 6) == 0;
        g_free(name);
    }
    g_free(targets);
    if (has_png) {
        GtkSelectionData* data = gtk_clipboard_wait_for_contents(cb, gdk_atom_intern_static_string("image/png"));
        if (data) {
            gint length = 0;
            const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
            std::string_view png(reinterpret_cast<const char*>(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
            Result<ImageHeader> header = read_image_header(ImageFormat::Png, png);
            Result<RgbaImage> out = make_error("unreadable clipboard image");
            if (header && std::uint64_t{header->width} * header->height * 4 <= kMaxDecodedBytes) {
                RgbaImage image;
                Result<std::vector<std::uint8_t>> rgba = decode_png_to_rgba(png, image.width, image.height);
                if (rgba) {
                    image.bytes = std::move(rgba.value());
                    out = std::move(image);
                }
            }
            gtk_selection_data_free(data);
            if (out) return out;
        }
    }
    if (!has_image) return make_error("no image on the clipboard");
    GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(cb);
    if (!pixbuf) return make_error("no image on the clipboard");
    Result<RgbaImage> out = image_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    return out;
}

bool DesktopClipboard::offer_image(std::vector<std::uint8_t> png, std::vector<std::uint8_t> bmp) {
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("image/png"), 0, kPngInfo},
        {const_cast<gchar*>("image/bmp"), 0, kBmpInfo},
    };
    auto* offered = new OfferedImage{std::move(png), std::move(bmp)};
    if (!gtk_clipboard_set_with_data(impl_->clipboard, targets, G_N_ELEMENTS(targets), provide, release, offered)) {
        delete offered;
        return false;
    }
    gtk_clipboard_set_can_store(impl_->clipboard, targets, G_N_ELEMENTS(targets));
    pump_pending();
    return true;
}

std::uint64_t DesktopClipboard::sequence_number() {
    pump_pending();
    return impl_->owner_changes;
}

void DesktopClipboard::store_for_exit() { gtk_clipboard_store(impl_->clipboard); }

void pump_display_events_for(unsigned milliseconds) {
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
    ~DesktopClipboardAccess() override { clipboard_->store_for_exit(); }

    Result<ClipboardImage> read_image() override {
        Result<RgbaImage> image = clipboard_->read_image();
        if (!image) return make_error(image.error());
        return ClipboardImage{image->width, image->height, std::move(image->bytes)};
    }

    Status write_image(std::span<const std::uint8_t> png, std::span<const std::uint8_t> bitmap) override {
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
    if (!clipboard) return nullptr;
    return std::make_unique<DesktopClipboardAccess>(std::move(clipboard));
}

}  // namespace murkline::app
