/*
 * Runs the libjpeg compressor into an in-memory vector. JpegSink holds the error manager, the
 * destination manager, the jump buffer and a 64 KiB staging buffer. The codec fills the staging
 * buffer, and on_empty and on_term append it to the output vector. Codec errors and out-of-memory
 * both long-jump back to the setjmp in run_codec, which destroys the compressor and returns false.
 * write_jpeg_rgb8 then reports the message stored in the sink.
 */
#include "redaction/jpeg_writer.hpp"

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace murkline {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Lives in the caller's frame; the codec reaches it through its structs.
struct JpegSink {
    // Must stay the first member: sink_of casts cinfo->err, which points here, back to the whole
    // JpegSink.
    jpeg_error_mgr error{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump;
    std::vector<std::uint8_t>* out = nullptr;
    std::uint8_t buffer[kChunk];
    char message[JMSG_LENGTH_MAX] = {};
};

JpegSink* sink_of(j_common_ptr cinfo) { return reinterpret_cast<JpegSink*>(cinfo->err); }

[[noreturn]] void on_error(j_common_ptr cinfo) {
    JpegSink* sink = sink_of(cinfo);
    (*cinfo->err->format_message)(cinfo, sink->message);
    std::longjmp(sink->jump, 1);
}

// Warnings and trace messages are discarded instead of being printed.
void on_message(j_common_ptr, int) {}

void on_init(j_compress_ptr cinfo) {
    JpegSink* sink = sink_of(reinterpret_cast<j_common_ptr>(cinfo));
    sink->destination.next_output_byte = sink->buffer;
    sink->destination.free_in_buffer = kChunk;
}

// Appends `count` bytes of the buffer; false when memory runs out.
bool flush(JpegSink* sink, std::size_t count) {
    // bad_alloc becomes false and then a longjmp, so no exception propagates up through the
    // codec's C frames.
    try {
        sink->out->insert(sink->out->end(), sink->buffer, sink->buffer + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    sink->destination.next_output_byte = sink->buffer;
    sink->destination.free_in_buffer = kChunk;
    return true;
}

void fail_out_of_memory(JpegSink* sink) {
    // Copying at most size - 1 bytes leaves the zero-initialised last byte in place as the
    // terminator.
    std::strncpy(sink->message, "out of memory", sizeof sink->message - 1);
    std::longjmp(sink->jump, 1);
}

boolean on_empty(j_compress_ptr cinfo) {
    JpegSink* sink = sink_of(reinterpret_cast<j_common_ptr>(cinfo));
    if (!flush(sink, kChunk)) fail_out_of_memory(sink);
    return TRUE;
}

void on_term(j_compress_ptr cinfo) {
    JpegSink* sink = sink_of(reinterpret_cast<j_common_ptr>(cinfo));
    // free_in_buffer counts the unused bytes, so only the written part is appended. Example: 1000
    // bytes free out of 65536 appends 64536.
    if (!flush(sink, kChunk - sink->destination.free_in_buffer)) fail_out_of_memory(sink);
}

// Only plain values live in this frame, so the long jump back into it skips
// no destructor.
bool run_codec(JpegSink* sink, jpeg_compress_struct* cinfo, const std::uint8_t* pixels, std::uint32_t width,
               std::uint32_t height, int quality) {
    cinfo->err = jpeg_std_error(&sink->error);
    sink->error.error_exit = on_error;
    sink->error.emit_message = on_message;
    // setjmp returns nonzero when on_error or fail_out_of_memory jumps back; destroying the
    // compressor then releases its memory.
    if (setjmp(sink->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    sink->destination.init_destination = on_init;
    sink->destination.empty_output_buffer = on_empty;
    sink->destination.term_destination = on_term;
    cinfo->dest = &sink->destination;

    // The codec checks the dimensions itself; values it cannot hold are
    // passed as one past its largest, which it refuses with its own message.
    const auto clamp_dimension = [](std::uint32_t v) -> JDIMENSION {
        return v > JPEG_MAX_DIMENSION ? static_cast<JDIMENSION>(JPEG_MAX_DIMENSION + 1) : v;
    };
    cinfo->image_width = clamp_dimension(width);
    cinfo->image_height = clamp_dimension(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_colorspace(cinfo, JCS_YCbCr);
    jpeg_set_quality(cinfo, quality, TRUE);  // Annex K tables, clamped to 1..255
    for (int c = 0; c < cinfo->num_components; ++c) {
        cinfo->comp_info[c].h_samp_factor = 1;
        cinfo->comp_info[c].v_samp_factor = 1;
    }
    cinfo->optimize_coding = FALSE;  // the standard Huffman tables
    cinfo->arith_code = FALSE;
    cinfo->write_JFIF_header = TRUE;
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 2;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->write_Adobe_marker = FALSE;

    jpeg_start_compress(cinfo, TRUE);
    // Each row is three bytes per pixel, and rows are fed one at a time. The const_cast exists
    // only because the API takes non-const rows.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> write_jpeg_rgb8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                  std::uint32_t height, int quality) {
    // Checking the size first ensures the codec never reads past the end of pixels.
    if (pixels.size() != static_cast<std::size_t>(width) * height * 3) {
        return make_error("pixel buffer does not match the image size");
    }
    std::vector<std::uint8_t> out;
    // The sink and its buffer are on the heap, and they outlive run_codec so the error message can
    // be read afterwards.
    auto sink = std::make_unique<JpegSink>();
    sink->out = &out;
    jpeg_compress_struct cinfo{};
    // out has already been filled through sink->out by the destination callbacks.
    if (!run_codec(sink.get(), &cinfo, pixels.data(), width, height, quality)) return make_error(sink->message);
    return out;
}

}  // namespace murkline
