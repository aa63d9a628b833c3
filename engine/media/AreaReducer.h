// Shrinks pixels to a smaller size while they are read, so a decoder never holds the source at
// full size: every source pixel falls into exactly one target pixel (the target columns and
// rows take runs of source ones), and a target pixel is the alpha-weighted mean of its run.
// Rows that arrive in order need one row of sums; pixels that arrive in any order (the passes
// of an interlaced PNG) need sums for every target pixel.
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

    // The source has no alpha (a JPG, a PNG without alpha or transparency): rows are not
    // looked at for it. Their alpha bytes must then be 255.
    void set_opaque(bool opaque) { m_opaque = opaque; }

    // Order::Rows: the next source row, `source_width` RGBA pixels, rows top to bottom.
    void add_row(const std::uint8_t* rgba);
    // Order::Any: `count` RGBA pixels of row y, at x0, x0 + step, ...
    void add_pixels(int y, int x0, int step, int count, const std::uint8_t* rgba);

    // The reduced bitmap, once every source pixel has been added.
    Bitmap take();

private:
    void fold_columns();
    void flush_row(int ty);
    void finish(int ty, const std::uint64_t* sums, int rows);
    void finish_opaque(int ty, int rows);

    int m_source_width, m_source_height, m_target_width, m_target_height;
    Order m_order;
    std::vector<int> m_column_start; // first source column of each target column, and the end
    std::vector<int> m_column;       // target column of each source column
    std::vector<std::uint32_t> m_row; // per source column, the rows so far: r*a, g*a, b*a, a
    std::vector<std::uint32_t> m_plain; // the same for opaque rows, unweighted: r, g, b, a
    std::vector<std::uint64_t> m_sums; // per target pixel: r*a, g*a, b*a, a
    int m_next_row { 0 };
    int m_open_row { 0 };
    int m_rows_in_open { 0 };
    int m_rows_in_acc { 0 };
    bool m_opaque { false };
    bool m_weighted_rows { false }; // some row since the last fold was not opaque
    bool m_open_row_weighted { false }; // some row of the open target row was not opaque
    std::vector<double> m_reciprocals; // per target column, 1 / (255 * pixels in it)
    int m_reciprocal_rows { -1 };
    Bitmap m_out;
};

}
