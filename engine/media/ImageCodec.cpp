#include "engine/media/ImageCodec.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

// Both C libraries report errors by longjmp. Each function that calls setjmp keeps its state in
// objects owned by its caller (reached through a pointer), so nothing local to it is changed
// between setjmp and longjmp and no C++ destructor is skipped by the jump.

namespace engine::image {

namespace {

std::atomic<std::uint64_t> g_max_pixels { 64'000'000 };

constexpr std::uint8_t png_signature[8] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr std::uint8_t jpg_signature[3] { 0xff, 0xd8, 0xff };

// A progressive file can announce thousands of tiny scans, each one a pass over the whole
// coefficient buffer; no real encoder writes more than a few dozen.
constexpr int max_jpg_scans = 500;

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature)
{
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

std::string cap_message(std::uint64_t width, std::uint64_t height, std::uint64_t cap)
{
    return "image of " + std::to_string(width) + "x" + std::to_string(height) + " exceeds the cap of "
        + std::to_string(cap) + " pixels";
}

// Validates the buffer before either encoder reads width * height * 4 bytes from it.
std::string bitmap_problem(const Bitmap& bitmap)
{
    if (bitmap.empty())
        return "cannot encode an empty bitmap";
    const std::size_t expected = std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4;
    if (bitmap.rgba.size() != expected)
        return "bitmap of " + std::to_string(bitmap.width) + "x" + std::to_string(bitmap.height) + " holds "
            + std::to_string(bitmap.rgba.size()) + " bytes instead of " + std::to_string(expected);
    return {};
}

// ---- PNG ----

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position { 0 };
    std::string error;
};

void png_on_error(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    reader->error = std::string("PNG: ") + message;
    png_longjmp(png, 1);
}

// Warnings (a bad sRGB profile, an ancillary chunk with a bad CRC) do not stop the picture.
void png_on_warning(png_structp, png_const_charp) { }

void png_read_from_span(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (reader->bytes.size() - reader->position < count)
        png_error(png, "the data ends early");
    std::memcpy(out, reader->bytes.data() + reader->position, count);
    reader->position += count;
}

// The classic API rather than the simplified one: the simplified reader takes a 16-bit file
// without gamma information as linear light and brightens it on the way to 8 bits, whereas such
// files are meant as sRGB like any other.
bool read_png(PngReader* reader, Bitmap* out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader, png_on_error, png_on_warning);
    if (!png) {
        reader->error = "PNG: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reader->error = "PNG: out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, reader, png_read_from_span);
    png_read_info(png, info);

    const std::uint64_t width = png_get_image_width(png, info);
    const std::uint64_t height = png_get_image_height(png, info);
    const std::uint64_t cap = max_pixels();
    if (width * height > cap) {
        reader->error = cap_message(width, height, cap);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // Output for an sRGB screen: a file tagged with another gamma is converted, an untagged one
    // is taken as sRGB. Colour stays unpremultiplied.
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * 4)
        png_error(png, "unexpected row layout after conversion to RGBA");

    try {
        *out = Bitmap(int(width), int(height));
    } catch (const std::bad_alloc&) {
        reader->error = "PNG: out of memory for " + std::to_string(width) + "x" + std::to_string(height);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Interlaced passes combine into the rows already written, so each pass goes over all rows.
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint64_t y = 0; y < height; ++y)
            png_read_row(png, out->pixel(0, int(y)), nullptr);
    // The chunks after the pixels (IEND, late text) add nothing to the picture, so they are not read.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Result<Bitmap> decode_png(std::span<const std::uint8_t> bytes)
{
    PngReader reader;
    reader.bytes = bytes;
    Bitmap bitmap;
    if (!read_png(&reader, &bitmap))
        return Error { reader.error };
    return bitmap;
}

// ---- JPG ----

struct JpgErrorManager {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 8]; // libjpeg's text with a "JPG: " in front
};

[[noreturn]] void jpg_fail(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpgErrorManager*>(info->err);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    std::snprintf(errors->message, sizeof errors->message, "JPG: %s", text);
    std::longjmp(errors->jump, 1);
}

void jpg_on_error(j_common_ptr info) { jpg_fail(info); }

// libjpeg pads a file that ends early with an end marker and only warns; a half-received
// download must not pass for a picture. Other corrupt-data warnings leave a picture that shows.
void jpg_on_message(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        jpg_fail(info);
}

void jpg_no_output(j_common_ptr) { }

struct JpgScanLimit {
    jpeg_progress_mgr manager; // first, as for the error manager
};

void jpg_on_progress(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > max_jpg_scans) {
        auto* errors = reinterpret_cast<JpgErrorManager*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "JPG: more than %d scans", max_jpg_scans);
        std::longjmp(errors->jump, 1);
    }
}

jpeg_error_mgr* install_errors(JpgErrorManager* errors)
{
    jpeg_error_mgr* manager = jpeg_std_error(&errors->manager);
    manager->error_exit = jpg_on_error;
    manager->emit_message = jpg_on_message;
    manager->output_message = jpg_no_output;
    errors->message[0] = '\0';
    return manager;
}

struct JpgReader {
    std::span<const std::uint8_t> bytes;
    jpeg_decompress_struct info;
    JpgErrorManager errors;
    JpgScanLimit scan_limit;
    std::string error;
};

// Adobe's CMYK files store the inks inverted (255 = no ink); that is what libjpeg hands back.
void cmyk_to_rgba(Bitmap& bitmap, bool inverted)
{
    for (std::size_t i = 0; i + 3 < bitmap.rgba.size(); i += 4) {
        std::uint8_t* p = &bitmap.rgba[i];
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        p[0] = std::uint8_t((c * k + 127) / 255);
        p[1] = std::uint8_t((m * k + 127) / 255);
        p[2] = std::uint8_t((y * k + 127) / 255);
        p[3] = 255;
    }
}

bool read_jpg(JpgReader* reader, Bitmap* out)
{
    j_decompress_ptr info = &reader->info;
    info->err = install_errors(&reader->errors);
    if (setjmp(reader->errors.jump)) {
        reader->error = reader->errors.message;
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    reader->scan_limit.manager.progress_monitor = jpg_on_progress;
    info->progress = &reader->scan_limit.manager;
    // jpeg_mem_src takes a length of unsigned long, as wide as size_t on the targets served.
    jpeg_mem_src(info, reader->bytes.data(), static_cast<unsigned long>(reader->bytes.size()));
    jpeg_read_header(info, TRUE);

    const std::uint64_t width = info->image_width;
    const std::uint64_t height = info->image_height;
    const std::uint64_t cap = max_pixels();
    if (width * height > cap) {
        reader->error = cap_message(width, height, cap);
        jpeg_destroy_decompress(info);
        return false;
    }

    bool cmyk = false;
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        info->out_color_space = JCS_EXT_RGBA; // alpha comes out as 255
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info->out_color_space = JCS_CMYK; // four bytes a pixel as well, converted below
        cmyk = true;
        break;
    default:
        reader->error = "JPG: unsupported colour space with " + std::to_string(info->num_components) + " components";
        jpeg_destroy_decompress(info);
        return false;
    }

    jpeg_start_decompress(info);
    try {
        *out = Bitmap(int(info->output_width), int(info->output_height));
    } catch (const std::bad_alloc&) {
        reader->error = "JPG: out of memory for " + std::to_string(width) + "x" + std::to_string(height);
        jpeg_destroy_decompress(info);
        return false;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->pixel(0, int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    const bool inverted = info->saw_Adobe_marker;
    // Finishing would read on to the end marker, which some writers leave out of whole files.
    jpeg_destroy_decompress(info);
    if (cmyk)
        cmyk_to_rgba(*out, inverted);
    return true;
}

Result<Bitmap> decode_jpg(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > std::numeric_limits<unsigned long>::max())
        return Error { "JPG: data too large" };
    JpgReader reader {};
    reader.bytes = bytes;
    Bitmap bitmap;
    if (!read_jpg(&reader, &bitmap))
        return Error { reader.error };
    return bitmap;
}

struct JpgWriter {
    const Bitmap* bitmap { nullptr };
    int quality { 75 };
    jpeg_compress_struct info;
    JpgErrorManager errors;
    unsigned char* buffer { nullptr }; // malloc'ed by libjpeg's memory destination
    unsigned long size { 0 };
    std::string error;
};

bool write_jpg(JpgWriter* writer)
{
    j_compress_ptr info = &writer->info;
    info->err = install_errors(&writer->errors);
    if (setjmp(writer->errors.jump)) {
        writer->error = writer->errors.message;
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_create_compress(info);
    jpeg_mem_dest(info, &writer->buffer, &writer->size);
    info->image_width = JDIMENSION(writer->bitmap->width);
    info->image_height = JDIMENSION(writer->bitmap->height);
    info->input_components = 4;
    info->in_color_space = JCS_EXT_RGBA; // libjpeg skips the alpha byte
    jpeg_set_defaults(info);
    jpeg_set_quality(info, writer->quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        // libjpeg's row type is not const, but it only reads input rows.
        auto* row = const_cast<JSAMPROW>(writer->bitmap->pixel(0, int(info->next_scanline)));
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

}

void set_max_pixels(std::uint64_t pixels) { g_max_pixels.store(pixels); }

std::uint64_t max_pixels() { return g_max_pixels.load(); }

Result<Bitmap> decode(std::span<const std::uint8_t> bytes)
{
    if (starts_with(bytes, png_signature))
        return decode_png(bytes);
    if (starts_with(bytes, jpg_signature))
        return decode_jpg(bytes);
    return Error { "not a PNG or JPG image" };
}

Result<Bytes> encode_png(const Bitmap& bitmap)
{
    if (std::string problem = bitmap_problem(bitmap); !problem.empty())
        return Error { "PNG: " + problem };
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width);
    image.height = png_uint_32(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    try {
        // One compression pass into a buffer of the worst-case size, rather than a second pass
        // only to measure.
        Bytes out(PNG_IMAGE_PNG_SIZE_MAX(image));
        png_alloc_size_t size = out.size();
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, bitmap.rgba.data(), 0, nullptr)) {
            std::string message = std::string("PNG: ") + image.message;
            png_image_free(&image);
            return Error { message };
        }
        out.resize(size);
        out.shrink_to_fit();
        return out;
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return Error { "PNG: out of memory" };
    }
}

Result<Bytes> encode_jpg(const Bitmap& bitmap, int quality)
{
    if (std::string problem = bitmap_problem(bitmap); !problem.empty())
        return Error { "JPG: " + problem };
    JpgWriter writer {};
    writer.bitmap = &bitmap;
    writer.quality = std::clamp(quality, 1, 100);
    const bool written = write_jpg(&writer);
    Result<Bytes> result = Error { writer.error };
    if (written) {
        try {
            result = Bytes(writer.buffer, writer.buffer + writer.size);
        } catch (const std::bad_alloc&) {
            result = Error { "JPG: out of memory" };
        }
    }
    std::free(writer.buffer);
    return result;
}

}
