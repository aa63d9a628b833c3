// PNG and JPG to Bitmap, Bitmap to PNG and to JPG. A corrupt file decodes to an error, never a
// crash; a header that announces more pixels than the cap is refused before any pixel is read.
#pragma once

#include "engine/core/Result.h"
#include "engine/media/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

namespace image {

// Pixel cap (width * height), default 64 megapixels. A setting of the player.
void set_max_pixels(std::uint64_t);
std::uint64_t max_pixels();

// Detects PNG or JPG by its signature. Every PNG form (palette, grey, 16-bit, interlaced,
// with or without alpha) and baseline or progressive JPG give RGBA8.
Result<Bitmap> decode(std::span<const std::uint8_t> bytes);

Result<Bytes> encode_png(const Bitmap&);
Result<Bytes> encode_jpg(const Bitmap&, int quality = 75);

}

}
