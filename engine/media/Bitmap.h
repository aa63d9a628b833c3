// Decoded pixels: RGBA8, rows top to bottom. Always readable, so downloaded pictures can be
// encoded back to PNG or JPG.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

struct Bitmap {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0) { }
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
    const std::uint8_t* pixel(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

}
