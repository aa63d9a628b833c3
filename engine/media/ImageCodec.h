// PNG and JPG to Bitmap, Bitmap to PNG and to JPG, and one to the other without a whole bitmap.
// A corrupt file decodes to an error, never a crash; a header that announces more pixels than
// the cap is refused before any pixel is read.
#pragma once

#include "engine/core/Result.h"
#include "engine/media/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

// The largest size at which a picture is shown, in pixels; 0 leaves a side free. The decoded
// picture keeps the file's proportions and covers the frame (it is at least as wide and at
// least as tall as the frame asks), is never larger than the file, and its long side is at most
// max_side when that is set. The default asks for the file's own size.
struct DecodeTarget {
    int width { 0 };
    int height { 0 };
    int max_side { 0 };

    bool unlimited() const { return width <= 0 && height <= 0 && max_side <= 0; }
    friend bool operator==(DecodeTarget, DecodeTarget) = default;
};

enum class ImageFormat { Png, Jpg };

struct ImageInfo {
    int width { 0 };
    int height { 0 };
    ImageFormat format { ImageFormat::Png };
};

namespace image {

// Pixel cap (width * height), default 64 megapixels. A setting of the player.
void set_max_pixels(std::uint64_t);
std::uint64_t max_pixels();

// Bound on the coefficient buffer a JPG of several scans (progressive ones) needs whole before
// its first row comes out, default 64 MB: a 7,999 x 7,999 progressive file in 4:4:4 needs 384 MB
// whatever size it is decoded at. A file over it is refused from its header, as a broken one.
// A setting of the player, beside the pixel cap.
void set_max_jpg_coefficient_bytes(std::uint64_t);
std::uint64_t max_jpg_coefficient_bytes();

// The size a picture of width x height gets for the target.
struct Size {
    int width { 0 };
    int height { 0 };
    friend bool operator==(Size, Size) = default;
};
Size decoded_size(int width, int height, DecodeTarget);

// Format and size from the header alone (the cap applies).
Result<ImageInfo> probe(std::span<const std::uint8_t> bytes);
// The same for a stored file, reading only its first part unless the header lies further on.
Result<ImageInfo> probe_file(const std::filesystem::path& file);
// The whole file, decoded for the target.
Result<Bitmap> decode_file(const std::filesystem::path& file, DecodeTarget target = {});

// Detects PNG or JPG by its signature. Every PNG form (palette, grey, 16-bit, interlaced, with
// or without alpha) and baseline or progressive JPG give RGBA8. Below the file's size, JPG is
// decoded by the codec's own scaling and then reduced, PNG reduced row by row as it is read;
// either way the whole file is read, so a file that decodes at one size decodes at any.
Result<Bitmap> decode(std::span<const std::uint8_t> bytes, DecodeTarget target = {});

Result<Bytes> encode_png(const Bitmap&);
Result<Bytes> encode_jpg(const Bitmap&, int quality = 75);

// The picture in the other format (or re-encoded in the same one), row by row: a few rows are
// held, never the whole bitmap (an interlaced PNG is the exception: its rows come in passes).
Result<Bytes> transcode(std::span<const std::uint8_t> bytes, ImageFormat to, int jpg_quality = 75);

}

}
