#include "engine/media/AreaReducer.h"

#include <algorithm>

namespace engine {

namespace {

constexpr int sums_per_pixel = 8;

int target_of(int s, int source, int target) { return int(std::int64_t(s) * target / source); }

}

AreaReducer::AreaReducer(int source_width, int source_height, int target_width, int target_height, Order order)
    : m_source_width(source_width)
    , m_source_height(source_height)
    , m_target_width(std::clamp(target_width, 1, std::max(source_width, 1)))
    , m_target_height(std::clamp(target_height, 1, std::max(source_height, 1)))
    , m_order(order)
    , m_out(m_target_width, m_target_height)
{
    m_column.resize(std::size_t(std::max(source_width, 0)));
    for (int x = 0; x < source_width; ++x)
        m_column[std::size_t(x)] = target_of(x, source_width, m_target_width);
    const std::size_t rows = order == Order::Rows ? 1 : std::size_t(m_target_height);
    m_sums.assign(rows * std::size_t(m_target_width) * sums_per_pixel, 0);
}

void AreaReducer::add_pixel(std::uint64_t* sums, int tx, const std::uint8_t* p)
{
    std::uint64_t* s = sums + std::size_t(tx) * sums_per_pixel;
    const std::uint64_t a = p[3];
    s[0] += p[0] * a;
    s[1] += p[1] * a;
    s[2] += p[2] * a;
    s[3] += a;
    s[4] += p[0];
    s[5] += p[1];
    s[6] += p[2];
    s[7] += 1;
}

void AreaReducer::add_row(const std::uint8_t* rgba)
{
    if (m_next_row >= m_source_height)
        return;
    const int ty = target_of(m_next_row, m_source_height, m_target_height);
    if (ty != m_open_row) {
        flush_row(m_open_row);
        m_open_row = ty;
    }
    std::uint64_t* sums = m_sums.data();
    for (int x = 0; x < m_source_width; ++x)
        add_pixel(sums, m_column[std::size_t(x)], rgba + std::size_t(x) * 4);
    ++m_next_row;
}

void AreaReducer::add_pixels(int y, int x0, int step, int count, const std::uint8_t* rgba)
{
    if (y < 0 || y >= m_source_height)
        return;
    const int ty = target_of(y, m_source_height, m_target_height);
    std::uint64_t* sums = m_sums.data() + std::size_t(ty) * std::size_t(m_target_width) * sums_per_pixel;
    for (int i = 0, x = x0; i < count && x < m_source_width; ++i, x += step)
        add_pixel(sums, m_column[std::size_t(x)], rgba + std::size_t(i) * 4);
}

void AreaReducer::flush_row(int ty)
{
    finish(ty, m_sums.data());
    std::fill(m_sums.begin(), m_sums.end(), 0);
}

// Colour weighted by alpha, so a transparent pixel's hidden colour does not bleed into its
// neighbours; a wholly transparent target pixel keeps the plain mean.
void AreaReducer::finish(int ty, const std::uint64_t* sums)
{
    for (int tx = 0; tx < m_target_width; ++tx) {
        const std::uint64_t* s = sums + std::size_t(tx) * sums_per_pixel;
        std::uint8_t* out = m_out.pixel(tx, ty);
        const std::uint64_t n = s[7];
        if (n == 0)
            continue;
        if (s[3] > 0) {
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t((s[c] + s[3] / 2) / s[3]);
        } else {
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t((s[4 + c] + n / 2) / n);
        }
        out[3] = std::uint8_t((s[3] + n / 2) / n);
    }
}

Bitmap AreaReducer::take()
{
    if (m_order == Order::Rows) {
        if (m_next_row > 0)
            flush_row(m_open_row);
    } else {
        for (int ty = 0; ty < m_target_height; ++ty)
            finish(ty, m_sums.data() + std::size_t(ty) * std::size_t(m_target_width) * sums_per_pixel);
    }
    m_sums = {};
    return std::move(m_out);
}

}
