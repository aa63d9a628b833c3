// Shrinks pixels to a smaller size while they are read, so a decoder never holds the source at
// full size: every source pixel falls into exactly one target pixel, and a target pixel is the
// alpha-weighted mean of its source pixels. Rows that arrive in order need one row of sums;
// pixels that arrive in any order (the passes of an interlaced PNG) need sums for every target
// pixel.
#pragma once

#include "engine/media/Bitmap.h"

#include <cstdint>
#include <vector>

namespace engine {

class AreaReducer {
public:
    enum class Order { Rows, Any };

    // Source and target sizes; the target is at most the source on each side.
    AreaReducer(int source_width, int source_height, int target_width, int target_height, Order order = Order::Rows);

    // Order::Rows: the next source row, `source_width` RGBA pixels, rows top to bottom.
    void add_row(const std::uint8_t* rgba);
    // Order::Any: `count` RGBA pixels of row y, at x0, x0 + step, ...
    void add_pixels(int y, int x0, int step, int count, const std::uint8_t* rgba);

    // The reduced bitmap, once every source pixel has been added.
    Bitmap take();

private:
    void add_pixel(std::uint64_t* sums, int tx, const std::uint8_t* p);
    void flush_row(int ty);
    void finish(int ty, const std::uint64_t* sums);

    int m_source_width, m_source_height, m_target_width, m_target_height;
    Order m_order;
    std::vector<int> m_column; // target column of each source column
    std::vector<std::uint64_t> m_sums; // per target pixel: r*a, g*a, b*a, a, r, g, b, count
    int m_next_row { 0 };
    int m_open_row { 0 };
    Bitmap m_out;
};

}
