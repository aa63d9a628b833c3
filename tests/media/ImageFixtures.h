// Real PNG and JPG files for the media tests, written with libpng's and libjpeg's own writers
// so the decoder is checked against files it did not produce itself.
#pragma once

#include "engine/media/ImageCodec.h"

#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace media_test {

struct PngLayout {
    int width { 13 };
    int height { 11 };
    int bit_depth { 8 };
    int color_type { PNG_COLOR_TYPE_RGB_ALPHA };
    int interlace { PNG_INTERLACE_NONE };
    std::vector<png_color> palette;
    std::vector<std::uint8_t> palette_alpha; // tRNS of a palette file; may be shorter than the palette
    std::optional<png_color_16> transparent; // tRNS of a grey or RGB file
    std::optional<double> gamma;             // gAMA
};

int channels(int color_type);

// `samples` holds one value per channel per pixel, rows top to bottom, in the file's bit depth.
engine::Bytes write_png(const PngLayout&, const std::vector<std::uint16_t>& samples);

// A PNG signature and header for any size, then the start of an IDAT chunk and no pixel data.
engine::Bytes png_header_only(int width, int height);

// SeparateScans: sequential, but each component in a scan of its own.
enum class JpgMode { Baseline, Progressive, SeparateScans };

// components: 1 grey, 3 RGB, 4 CMYK (stored inverted with an Adobe marker, as Photoshop does).
engine::Bytes write_jpg(int width, int height, int components, JpgMode, const std::vector<std::uint8_t>& samples,
    int quality = 95);

// Offset of the first marker segment `marker` (0xC0 for SOF0, 0xDA for SOS) and the offset just
// past it; 0 when there is none.
std::size_t jpg_segment_start(const engine::Bytes&, std::uint8_t marker);
std::size_t jpg_segment_end(const engine::Bytes&, std::uint8_t marker);

}
