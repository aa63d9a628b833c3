#include "engine/media/ImageCodec.h"

#include "engine/media/AreaReducer.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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
std::atomic<std::uint64_t> g_max_jpg_coefficients { std::uint64_t(64) << 20 };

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
    png_structp png { nullptr };
    png_infop info { nullptr };
    int width { 0 };
    int height { 0 };
    bool interlaced { false };
    bool alpha { false };

    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void png_on_error(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = std::string("PNG: ") + message;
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
// files are meant as sRGB like any other. Interlacing is not handled by libpng, which would need
// the whole image to merge the passes: the passes come out as the small images they are.
bool png_open(PngReader* reader, bool header_only)
{
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->error, png_on_error, png_on_warning);
    if (!reader->png) {
        reader->error = "PNG: out of memory";
        return false;
    }
    reader->info = png_create_info_struct(reader->png);
    if (!reader->info) {
        reader->error = "PNG: out of memory";
        return false;
    }
    png_structp png = reader->png;
    png_infop info = reader->info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, reader, png_read_from_span);
    png_read_info(png, info);

    const std::uint64_t width = png_get_image_width(png, info);
    const std::uint64_t height = png_get_image_height(png, info);
    const std::uint64_t cap = max_pixels();
    if (width * height > cap) {
        reader->error = cap_message(width, height, cap);
        return false;
    }
    reader->width = int(width);
    reader->height = int(height);
    reader->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int color_type = png_get_color_type(png, info);
    reader->alpha = (color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (header_only)
        return true;

    // Output for an sRGB screen: a file tagged with another gamma is converted, an untagged one
    // is taken as sRGB. Colour stays unpremultiplied.
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * 4)
        png_error(png, "unexpected row layout after conversion to RGBA");
    return true;
}

// The next row of the file: a row of the image, or of the current pass when interlaced.
bool png_next_row(PngReader* reader, std::uint8_t* row)
{
    if (setjmp(png_jmpbuf(reader->png)))
        return false;
    png_read_row(reader->png, row, nullptr);
    return true;
}

// Every pass of an interlaced file, handing each pass row to `put` with its place in the image.
template<class Put>
bool png_read_passes(PngReader* reader, std::vector<std::uint8_t>& row, Put put)
{
    for (int pass = 0; pass < 7; ++pass) {
        const int columns = int(PNG_PASS_COLS(png_uint_32(reader->width), pass));
        const int rows = int(PNG_PASS_ROWS(png_uint_32(reader->height), pass));
        if (columns == 0 || rows == 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            if (!png_next_row(reader, row.data()))
                return false;
            put(int(PNG_ROW_FROM_PASS_ROW(png_uint_32(r), pass)), int(PNG_PASS_START_COL(pass)),
                int(1u << PNG_PASS_COL_SHIFT(pass)), columns, row.data());
        }
    }
    return true;
}

Result<Bitmap> decode_png(std::span<const std::uint8_t> bytes, DecodeTarget target)
{
    PngReader reader;
    reader.bytes = bytes;
    if (!png_open(&reader, false))
        return Error { reader.error };
    const Size size = decoded_size(reader.width, reader.height, target);
    const bool whole = size.width == reader.width && size.height == reader.height;
    try {
        std::vector<std::uint8_t> row(std::size_t(reader.width) * 4);
        if (!reader.interlaced) {
            if (whole) {
                Bitmap out(reader.width, reader.height);
                for (int y = 0; y < reader.height; ++y)
                    if (!png_next_row(&reader, out.pixel(0, y)))
                        return Error { reader.error };
                return out;
            }
            AreaReducer reducer(reader.width, reader.height, size.width, size.height);
            reducer.set_opaque(!reader.alpha);
            for (int y = 0; y < reader.height; ++y) {
                if (!png_next_row(&reader, row.data()))
                    return Error { reader.error };
                reducer.add_row(row.data());
            }
            return reducer.take();
        }
        if (whole) {
            Bitmap out(reader.width, reader.height);
            auto place = [&](int y, int x0, int step, int count, const std::uint8_t* pixels) {
                for (int i = 0; i < count; ++i)
                    std::memcpy(out.pixel(x0 + i * step, y), pixels + std::size_t(i) * 4, 4);
            };
            if (!png_read_passes(&reader, row, place))
                return Error { reader.error };
            return out;
        }
        AreaReducer reducer(reader.width, reader.height, size.width, size.height, AreaReducer::Order::Any);
        auto add = [&](int y, int x0, int step, int count, const std::uint8_t* pixels) {
            reducer.add_pixels(y, x0, step, count, pixels);
        };
        if (!png_read_passes(&reader, row, add))
            return Error { reader.error };
        return reducer.take();
    } catch (const std::bad_alloc&) {
        return Error { "PNG: out of memory for " + std::to_string(reader.width) + "x" + std::to_string(reader.height) };
    }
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
    bool created { false };
    bool cmyk { false };
    bool inverted { false };
    int width { 0 }; // of the file
    int height { 0 };
    Size size; // what the target asks of this file

    JpgReader() = default;
    JpgReader(const JpgReader&) = delete;
    JpgReader& operator=(const JpgReader&) = delete;
    // Finishing would read on to the end marker, which some writers leave out of whole files.
    ~JpgReader()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// Adobe's CMYK files store the inks inverted (255 = no ink); that is what libjpeg hands back.
void cmyk_to_rgba(std::uint8_t* pixels, std::size_t count, bool inverted)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * 4;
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

// The whole-image coefficient buffer libjpeg keeps for a file of several scans (progressive,
// or components in scans of their own), as its coefficient controller sizes it: each
// component's blocks, padded to its sampling factors, at 64 coefficients of 2 bytes. A file of
// one scan is decoded a few rows at a time and keeps none. Target scaling does not shrink it.
std::uint64_t jpg_coefficient_bytes(j_decompress_ptr info)
{
    if (!jpeg_has_multiple_scans(info))
        return 0;
    auto round_up = [](std::uint64_t value, int factor) { return factor > 0 ? (value + factor - 1) / factor * factor : value; };
    std::uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        bytes += round_up(component.width_in_blocks, component.h_samp_factor)
            * round_up(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

std::string in_units(std::uint64_t bytes)
{
    return bytes >= (std::uint64_t(10) << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

// Reads the header and, unless header_only, starts decompressing at the smallest of libjpeg's
// scales (eighths) that still covers `size`.
bool jpg_open(JpgReader* reader, bool header_only, DecodeTarget target)
{
    j_decompress_ptr info = &reader->info;
    info->err = install_errors(&reader->errors);
    if (setjmp(reader->errors.jump)) {
        reader->error = reader->errors.message;
        return false;
    }
    jpeg_create_decompress(info);
    reader->created = true;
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
        return false;
    }
    reader->width = int(width);
    reader->height = int(height);

    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        info->out_color_space = JCS_EXT_RGBA; // alpha comes out as 255
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info->out_color_space = JCS_CMYK; // four bytes a pixel as well, converted row by row
        reader->cmyk = true;
        break;
    default:
        reader->error = "JPG: unsupported colour space with " + std::to_string(info->num_components) + " components";
        return false;
    }
    reader->inverted = info->saw_Adobe_marker;
    if (header_only)
        return true;

    const std::uint64_t coefficients = jpg_coefficient_bytes(info);
    const std::uint64_t bound = max_jpg_coefficient_bytes();
    if (coefficients > bound) {
        reader->error = "JPG: " + std::to_string(width) + "x" + std::to_string(height) + " in "
            + (info->progressive_mode ? "progressive" : "separate") + " scans needs " + in_units(coefficients)
            + " of coefficients, over the bound of " + in_units(bound);
        return false;
    }
    // libjpeg's own limit backs the check: a whole-image buffer that would pass it is refused
    // ("backing store") rather than allocated. The margin is for the few rows it works on.
    constexpr std::uint64_t margin = std::uint64_t(32) << 20, most = std::uint64_t(std::numeric_limits<long>::max());
    info->mem->max_memory_to_use = long(bound < most - margin ? bound + margin : most);

    const Size size = decoded_size(reader->width, reader->height, target);
    reader->size = size;
    info->scale_denom = 8;
    info->scale_num = 8;
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        const std::uint64_t w = (width * eighths + 7) / 8, h = (height * eighths + 7) / 8;
        if (w >= std::uint64_t(size.width) && h >= std::uint64_t(size.height)) {
            info->scale_num = eighths;
            break;
        }
    }
    if (info->scale_num < 8) {
        // Reduced anyway: the faster paths lose nothing that the reduction would keep.
        info->dct_method = JDCT_IFAST;
        info->do_fancy_upsampling = FALSE;
        info->do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(info);
    return true;
}

bool jpg_next_row(JpgReader* reader, std::uint8_t* row)
{
    if (setjmp(reader->errors.jump)) {
        reader->error = reader->errors.message;
        return false;
    }
    JSAMPROW rows[1] = { row };
    if (jpeg_read_scanlines(&reader->info, rows, 1) != 1) {
        reader->error = "JPG: the data ends early";
        return false;
    }
    if (reader->cmyk)
        cmyk_to_rgba(row, reader->info.output_width, reader->inverted);
    return true;
}

Result<Bitmap> decode_jpg(std::span<const std::uint8_t> bytes, DecodeTarget target)
{
    if (bytes.size() > std::numeric_limits<unsigned long>::max())
        return Error { "JPG: data too large" };
    auto reader = std::make_unique<JpgReader>();
    reader->bytes = bytes;
    if (!jpg_open(reader.get(), false, target))
        return Error { reader->error };
    const Size size = reader->size;
    const int out_width = int(reader->info.output_width), out_height = int(reader->info.output_height);
    try {
        if (out_width == size.width && out_height == size.height) {
            Bitmap out(out_width, out_height);
            for (int y = 0; y < out_height; ++y)
                if (!jpg_next_row(reader.get(), out.pixel(0, y)))
                    return Error { reader->error };
            return out;
        }
        std::vector<std::uint8_t> row(std::size_t(out_width) * 4);
        AreaReducer reducer(out_width, out_height, size.width, size.height);
        reducer.set_opaque(true);
        for (int y = 0; y < out_height; ++y) {
            if (!jpg_next_row(reader.get(), row.data()))
                return Error { reader->error };
            reducer.add_row(row.data());
        }
        return reducer.take();
    } catch (const std::bad_alloc&) {
        return Error { "JPG: out of memory for " + std::to_string(reader->width) + "x" + std::to_string(reader->height) };
    }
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

// ---- Row writers, for transcoding ----

struct PngWriter {
    png_structp png { nullptr };
    png_infop info { nullptr };
    Bytes out;
    std::string error;

    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void png_write_to_bytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    try {
        writer->out.insert(writer->out.end(), data, data + count);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void png_flush_nothing(png_structp) { }

// Rows come as RGBA; a picture without alpha is written as RGB, the filler byte dropped.
bool png_begin(PngWriter* writer, int width, int height, bool alpha)
{
    writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer->error, png_on_error, png_on_warning);
    if (!writer->png) {
        writer->error = "PNG: out of memory";
        return false;
    }
    writer->info = png_create_info_struct(writer->png);
    if (!writer->info) {
        writer->error = "PNG: out of memory";
        return false;
    }
    png_structp png = writer->png;
    png_infop info = writer->info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, writer, png_write_to_bytes, png_flush_nothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
        alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    return true;
}

bool png_put_row(PngWriter* writer, const std::uint8_t* row)
{
    if (setjmp(png_jmpbuf(writer->png)))
        return false;
    png_write_row(writer->png, row);
    return true;
}

bool png_end(PngWriter* writer)
{
    if (setjmp(png_jmpbuf(writer->png)))
        return false;
    png_write_end(writer->png, writer->info);
    return true;
}

struct JpgRowWriter {
    jpeg_compress_struct info;
    JpgErrorManager errors;
    unsigned char* buffer { nullptr }; // malloc'ed by libjpeg's memory destination
    unsigned long size { 0 };
    bool created { false };
    std::string error;

    JpgRowWriter() = default;
    JpgRowWriter(const JpgRowWriter&) = delete;
    JpgRowWriter& operator=(const JpgRowWriter&) = delete;
    ~JpgRowWriter()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

bool jpg_begin(JpgRowWriter* writer, int width, int height, int quality)
{
    j_compress_ptr info = &writer->info;
    info->err = install_errors(&writer->errors);
    if (setjmp(writer->errors.jump)) {
        writer->error = writer->errors.message;
        return false;
    }
    jpeg_create_compress(info);
    writer->created = true;
    jpeg_mem_dest(info, &writer->buffer, &writer->size);
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = 4;
    info->in_color_space = JCS_EXT_RGBA; // libjpeg skips the alpha byte
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    return true;
}

bool jpg_put_row(JpgRowWriter* writer, const std::uint8_t* row)
{
    if (setjmp(writer->errors.jump)) {
        writer->error = writer->errors.message;
        return false;
    }
    // libjpeg's row type is not const, but it only reads input rows.
    JSAMPROW rows[1] = { const_cast<JSAMPROW>(row) };
    jpeg_write_scanlines(&writer->info, rows, 1);
    return true;
}

bool jpg_end(JpgRowWriter* writer)
{
    if (setjmp(writer->errors.jump)) {
        writer->error = writer->errors.message;
        return false;
    }
    jpeg_finish_compress(&writer->info);
    return true;
}

// Where the rows of a transcode go.
class RowSink {
public:
    RowSink(ImageFormat format, int quality) : m_format(format), m_quality(quality) { }

    bool begin(int width, int height, bool alpha)
    {
        if (m_format == ImageFormat::Png)
            return png_begin(&m_png, width, height, alpha);
        return jpg_begin(&m_jpg, width, height, m_quality);
    }
    bool put(const std::uint8_t* row) { return m_format == ImageFormat::Png ? png_put_row(&m_png, row) : jpg_put_row(&m_jpg, row); }
    Result<Bytes> end()
    {
        if (m_format == ImageFormat::Png) {
            if (!png_end(&m_png))
                return Error { m_png.error };
            m_png.out.shrink_to_fit();
            return std::move(m_png.out);
        }
        if (!jpg_end(&m_jpg))
            return Error { m_jpg.error };
        try {
            return Bytes(m_jpg.buffer, m_jpg.buffer + m_jpg.size);
        } catch (const std::bad_alloc&) {
            return Error { "JPG: out of memory" };
        }
    }
    const std::string& error() const { return m_format == ImageFormat::Png ? m_png.error : m_jpg.error; }

private:
    ImageFormat m_format;
    int m_quality;
    PngWriter m_png;
    JpgRowWriter m_jpg;
};

Result<Bytes> transcode_png(std::span<const std::uint8_t> bytes, ImageFormat to, int quality)
{
    auto reader = std::make_unique<PngReader>();
    reader->bytes = bytes;
    if (!png_open(reader.get(), false))
        return Error { reader->error };
    if (reader->interlaced) {
        auto bitmap = decode_png(bytes, {});
        if (!bitmap)
            return Error { bitmap.error() };
        return to == ImageFormat::Png ? encode_png(bitmap.value()) : encode_jpg(bitmap.value(), quality);
    }
    auto sink = std::make_unique<RowSink>(to, quality);
    try {
        std::vector<std::uint8_t> row(std::size_t(reader->width) * 4);
        if (!sink->begin(reader->width, reader->height, reader->alpha))
            return Error { sink->error() };
        for (int y = 0; y < reader->height; ++y) {
            if (!png_next_row(reader.get(), row.data()))
                return Error { reader->error };
            if (!sink->put(row.data()))
                return Error { sink->error() };
        }
    } catch (const std::bad_alloc&) {
        return Error { "PNG: out of memory" };
    }
    return sink->end();
}

Result<Bytes> transcode_jpg(std::span<const std::uint8_t> bytes, ImageFormat to, int quality)
{
    if (bytes.size() > std::numeric_limits<unsigned long>::max())
        return Error { "JPG: data too large" };
    auto reader = std::make_unique<JpgReader>();
    reader->bytes = bytes;
    if (!jpg_open(reader.get(), false, {}))
        return Error { reader->error };
    auto sink = std::make_unique<RowSink>(to, quality);
    const int width = int(reader->info.output_width), height = int(reader->info.output_height);
    try {
        std::vector<std::uint8_t> row(std::size_t(width) * 4);
        if (!sink->begin(width, height, false))
            return Error { sink->error() };
        for (int y = 0; y < height; ++y) {
            if (!jpg_next_row(reader.get(), row.data()))
                return Error { reader->error };
            if (!sink->put(row.data()))
                return Error { sink->error() };
        }
    } catch (const std::bad_alloc&) {
        return Error { "JPG: out of memory" };
    }
    return sink->end();
}

}

Size decoded_size(int width, int height, DecodeTarget target)
{
    if (width <= 0 || height <= 0)
        return { std::max(width, 0), std::max(height, 0) };
    double scale = 1;
    if (target.width > 0 || target.height > 0) {
        const double sx = target.width > 0 ? double(target.width) / width : 0;
        const double sy = target.height > 0 ? double(target.height) / height : 0;
        scale = std::min(1.0, std::max(sx, sy));
    }
    if (target.max_side > 0)
        scale = std::min(scale, double(target.max_side) / std::max(width, height));
    if (scale >= 1)
        return { width, height };
    // Up to the next pixel, so the frame is covered; a hair below a whole number stays on it.
    auto side = [scale](int s) { return std::clamp(int(std::ceil(s * scale - 1e-6)), 1, s); };
    Size size { side(width), side(height) };
    if (target.max_side > 0) {
        size.width = std::min(size.width, std::max(target.max_side, 1));
        size.height = std::min(size.height, std::max(target.max_side, 1));
    }
    return size;
}

Result<ImageInfo> probe(std::span<const std::uint8_t> bytes)
{
    if (starts_with(bytes, png_signature)) {
        PngReader reader;
        reader.bytes = bytes;
        if (!png_open(&reader, true))
            return Error { reader.error };
        return ImageInfo { reader.width, reader.height, ImageFormat::Png };
    }
    if (starts_with(bytes, jpg_signature)) {
        if (bytes.size() > std::numeric_limits<unsigned long>::max())
            return Error { "JPG: data too large" };
        auto reader = std::make_unique<JpgReader>();
        reader->bytes = bytes;
        if (!jpg_open(reader.get(), true, {}))
            return Error { reader->error };
        return ImageInfo { reader->width, reader->height, ImageFormat::Jpg };
    }
    return Error { "not a PNG or JPG image" };
}

namespace {

Result<Bytes> read_file(const std::filesystem::path& file, std::size_t at_most)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Error { "cannot read " + file.string(), errno };
    Bytes bytes;
    std::size_t chunk = std::min<std::size_t>(at_most, 64 * 1024);
    while (in && bytes.size() < at_most) {
        const std::size_t before = bytes.size();
        const std::size_t want = std::min(chunk, at_most - before);
        bytes.resize(before + want);
        in.read(reinterpret_cast<char*>(bytes.data() + before), std::streamsize(want));
        bytes.resize(before + std::size_t(in.gcount()));
        chunk = std::min<std::size_t>(chunk * 2, 4 * 1024 * 1024);
    }
    if (in.bad())
        return Error { "cannot read " + file.string(), EIO };
    return bytes;
}

}

Result<ImageInfo> probe_file(const std::filesystem::path& file)
{
    // A PNG's header is in its first bytes and most JPGs' frame header in the first few
    // kilobytes; one with large metadata blocks before it is read further, at last whole. A
    // start probes thousands of stored icons, so the first read is small.
    for (std::size_t head : { std::size_t(4 * 1024), std::size_t(64 * 1024), SIZE_MAX }) {
        auto bytes = read_file(file, head);
        if (!bytes)
            return Error { bytes.error(), bytes.error_number() };
        auto info = probe(bytes.value());
        if (info || bytes->size() < head)
            return info;
    }
    return Error { "cannot read " + file.string() };
}

Result<Bitmap> decode_file(const std::filesystem::path& file, DecodeTarget target)
{
    auto bytes = read_file(file, SIZE_MAX);
    if (!bytes)
        return Error { bytes.error(), bytes.error_number() };
    return decode(bytes.value(), target);
}

Result<Bytes> transcode(std::span<const std::uint8_t> bytes, ImageFormat to, int jpg_quality)
{
    const int quality = std::clamp(jpg_quality, 1, 100);
    if (starts_with(bytes, png_signature))
        return transcode_png(bytes, to, quality);
    if (starts_with(bytes, jpg_signature))
        return transcode_jpg(bytes, to, quality);
    return Error { "not a PNG or JPG image" };
}

void set_max_pixels(std::uint64_t pixels) { g_max_pixels.store(pixels); }

std::uint64_t max_pixels() { return g_max_pixels.load(); }

void set_max_jpg_coefficient_bytes(std::uint64_t bytes) { g_max_jpg_coefficients.store(bytes); }

std::uint64_t max_jpg_coefficient_bytes() { return g_max_jpg_coefficients.load(); }

Result<Bitmap> decode(std::span<const std::uint8_t> bytes, DecodeTarget target)
{
    if (starts_with(bytes, png_signature))
        return decode_png(bytes, target);
    if (starts_with(bytes, jpg_signature))
        return decode_jpg(bytes, target);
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
