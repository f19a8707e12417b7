#include "redaction/png_writer.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace murkline {
namespace {

// Lives in the caller's frame; the codec reaches it through its user pointers.
struct PngSink {
    std::vector<std::uint8_t>* out = nullptr;
    char message[256] = {};
    char warning[256] = {};  // the last one; the codec explains some errors only here
};

void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, sink->warning[0] != '\0' ? "%s (%s)" : "%s",
                  message != nullptr ? message : "unknown PNG error", sink->warning);
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::strncpy(sink->warning, message != nullptr ? message : "", sizeof sink->warning - 1);
}

void on_write(png_structp png, png_bytep data, std::size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");  // outside the handler: it does not return
}

void on_flush(png_structp) {}

// Only plain values live in this frame, so the codec's long jump back into it
// skips no destructor.
bool run_codec(PngSink* sink, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning);
    if (png == nullptr) {
        std::strncpy(sink->message, "cannot create the PNG writer", sizeof sink->message - 1);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::strncpy(sink->message, "cannot create the PNG header", sizeof sink->message - 1);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, on_write, on_flush);
    // Any size the format allows; the codec's default cap is meant for readers.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + stride * y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> write_png_rgb8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                 std::uint32_t height) {
    if (pixels.size() != static_cast<std::size_t>(width) * height * 3) {
        return make_error("pixel buffer does not match the image size");
    }
    std::vector<std::uint8_t> out;
    PngSink sink;
    sink.out = &out;
    if (!run_codec(&sink, pixels.data(), width, height)) return make_error(sink.message);
    return out;
}

}  // namespace murkline
