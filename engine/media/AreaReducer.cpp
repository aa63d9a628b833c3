/*
 * Averages runs of source pixels into target pixels using integer sums. In Rows order, add_row
 * gathers rows in 32-bit sums per source column, fold_columns moves these into 64-bit sums per
 * target column, and flush_row writes a target row once the next one begins. In Any order,
 * add_pixels adds straight into 64-bit sums kept for the whole target, and take writes every row
 * at the end. Both orders share the same colour scale, r*a beside a, so finish serves either.
 */
#include "engine/media/AreaReducer.h"

#include <algorithm>

namespace engine {

namespace {

// First source index that falls into target index t.
int first_source(int t, int source, int target) { return int((std::int64_t(t) * source + target - 1) / target); }

// The inverse of first_source, and the two must agree. For 10 source columns and 3 target ones,
// first_source gives 0, 4, 7 and 10, while this maps 0-3 to 0, 4-6 to 1 and 7-9 to 2. The products
// are 64-bit because two large sides would overflow int.
int target_of(int s, int source, int target) { return int(std::int64_t(s) * target / source); }

}

// The target is clamped to the source, so each target column and row gets at least one source one.
// The clamps read the source members, which therefore have to be declared before the target ones.
AreaReducer::AreaReducer(int source_width, int source_height, int target_width, int target_height, Order order)
    : m_source_width(std::max(source_width, 1))
    , m_source_height(std::max(source_height, 1))
    , m_target_width(std::clamp(target_width, 1, m_source_width))
    , m_target_height(std::clamp(target_height, 1, m_source_height))
    , m_order(order)
    , m_out(m_target_width, m_target_height)
{
    // One entry more than there are columns: the last equals the source width, so column t always
    // runs from entry t up to entry t + 1.
    m_column_start.resize(std::size_t(m_target_width) + 1);
    for (int t = 0; t <= m_target_width; ++t)
        m_column_start[std::size_t(t)] = first_source(t, m_source_width, m_target_width);
    // Each order allocates only its own buffers, so add_row belongs to Rows and add_pixels to Any.
    if (order == Order::Rows) {
        m_row.assign(std::size_t(m_source_width) * 4, 0);
        m_plain.assign(std::size_t(m_source_width) * 4, 0);
        m_sums.assign(std::size_t(m_target_width) * 4, 0);
    } else {
        m_column.resize(std::size_t(m_source_width));
        for (int x = 0; x < m_source_width; ++x)
            m_column[std::size_t(x)] = target_of(x, m_source_width, m_target_width);
        m_sums.assign(std::size_t(m_target_width) * std::size_t(m_target_height) * 4, 0);
    }
}

void AreaReducer::add_row(const std::uint8_t* rgba)
{
    // A surplus row would map past the last target row.
    if (m_next_row >= m_source_height)
        return;
    const int ty = target_of(m_next_row, m_source_height, m_target_height);
    // A new target row means the open one is complete, which holds only if rows come top to
    // bottom. Shrinking 10 rows to 3, source row 4 flushes target row 0 with 4 rows in it.
    if (ty != m_open_row) {
        flush_row(m_open_row);
        m_open_row = ty;
    }
    // Down first, per source column in 32 bits: a plain loop over the row that the compiler
    // vectorises. Across happens once per target row.
    const std::size_t n = std::size_t(m_source_width);
    // Most pictures are opaque: their colour needs no weighting, only plain sums, which are
    // weighted by 255 when the columns are folded.
    unsigned all_alpha = 255;
    // The AND stays 255 only if every alpha is 255, since one cleared bit never comes back.
    if (!m_opaque)
        for (std::size_t i = 0; i < n; ++i)
            all_alpha &= rgba[i * 4 + 3];
    if (all_alpha == 255) {
        std::uint32_t* plain = m_plain.data();
        for (std::size_t i = 0; i < n * 4; ++i)
            plain[i] += rgba[i];
        ++m_next_row;
        ++m_rows_in_open;
        // Opaque and weighted rows share this counter. The worst weighted case is 255 * 255 *
        // 65000 = 4,226,625,000, just under the 32-bit limit of 4,294,967,295.
        if (++m_rows_in_acc == 65000)
            fold_columns();
        return;
    }
    // Two flags because they live for different spans: this one is reset by each fold, the next
    // only when the target row is flushed.
    m_weighted_rows = true;
    m_open_row_weighted = true;
    std::uint32_t* acc = m_row.data();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        const std::uint32_t alpha = p[3];
        acc[i * 4] += p[0] * alpha;
        acc[i * 4 + 1] += p[1] * alpha;
        acc[i * 4 + 2] += p[2] * alpha;
        acc[i * 4 + 3] += alpha;
    }
    ++m_next_row;
    ++m_rows_in_open;
    // 255 * 255 per row: well before 32 bits run out, the column sums go into the row's.
    if (++m_rows_in_acc == 65000)
        fold_columns();
}

// Adds to the 64-bit sums rather than setting them, since a tall target row can be folded several
// times.
void AreaReducer::fold_columns()
{
    const std::uint32_t* acc = m_row.data();
    const std::uint32_t* plain = m_plain.data();
    std::uint64_t* sums = m_sums.data();
    // No weighted row since the last fold means m_row is still all zero, so it is neither read nor
    // cleared.
    if (!m_weighted_rows) {
        for (int tx = 0; tx < m_target_width; ++tx) {
            std::uint64_t pr = 0, pg = 0, pb = 0, pa = 0;
            const std::uint32_t* q = plain + std::size_t(m_column_start[std::size_t(tx)]) * 4;
            const std::uint32_t* end = plain + std::size_t(m_column_start[std::size_t(tx) + 1]) * 4;
            for (; q < end; q += 4) {
                pr += q[0];
                pg += q[1];
                pb += q[2];
                pa += q[3];
            }
            // Colour takes the factor 255 that weighted rows already carry; alpha is a plain sum
            // in both. Opaque reds 10 and 20 give 30 * 255 = 7650 over an alpha sum of 510, which
            // is 15.
            sums[tx * 4] += pr * 255;
            sums[tx * 4 + 1] += pg * 255;
            sums[tx * 4 + 2] += pb * 255;
            sums[tx * 4 + 3] += pa;
        }
        std::fill(m_plain.begin(), m_plain.end(), 0);
        m_rows_in_acc = 0;
        return;
    }
    for (int tx = 0; tx < m_target_width; ++tx) {
        std::uint64_t r = 0, g = 0, b = 0, a = 0, pr = 0, pg = 0, pb = 0, pa = 0;
        const int end = m_column_start[std::size_t(tx) + 1];
        for (int x = m_column_start[std::size_t(tx)]; x < end; ++x) {
            const std::uint32_t* c = acc + std::size_t(x) * 4;
            const std::uint32_t* q = plain + std::size_t(x) * 4;
            r += c[0];
            g += c[1];
            b += c[2];
            a += c[3];
            pr += q[0];
            pg += q[1];
            pb += q[2];
            pa += q[3];
        }
        sums[tx * 4] += r + pr * 255;
        sums[tx * 4 + 1] += g + pg * 255;
        sums[tx * 4 + 2] += b + pb * 255;
        sums[tx * 4 + 3] += a + pa;
    }
    std::fill(m_row.begin(), m_row.end(), 0);
    std::fill(m_plain.begin(), m_plain.end(), 0);
    m_rows_in_acc = 0;
    m_weighted_rows = false;
}

// Nothing here counts pixels, and take works out the run sizes from the geometry, so each source
// pixel must be added exactly once. x0 must not be negative, as x indexes m_column.
void AreaReducer::add_pixels(int y, int x0, int step, int count, const std::uint8_t* rgba)
{
    if (y < 0 || y >= m_source_height)
        return;
    const int ty = target_of(y, m_source_height, m_target_height);
    std::uint64_t* sums = m_sums.data() + std::size_t(ty) * std::size_t(m_target_width) * 4;
    for (int i = 0, x = x0; i < count && x < m_source_width; ++i, x += step) {
        const std::uint8_t* p = rgba + std::size_t(i) * 4;
        std::uint64_t* s = sums + std::size_t(m_column[std::size_t(x)]) * 4;
        const std::uint64_t alpha = p[3];
        s[0] += p[0] * alpha;
        s[1] += p[1] * alpha;
        s[2] += p[2] * alpha;
        s[3] += alpha;
    }
}

void AreaReducer::flush_row(int ty)
{
    // The latest rows are still in the 32-bit sums, so they are folded before the row is finished.
    fold_columns();
    if (m_open_row_weighted)
        finish(ty, m_sums.data(), m_rows_in_open);
    else
        finish_opaque(ty, m_rows_in_open);
    // The same row of sums serves the next target row.
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_rows_in_open = 0;
    m_open_row_weighted = false;
}

// Every pixel of the row was opaque: the mean is the sum over a count known per column, so the
// reciprocals are computed once for each height of a target row.
void AreaReducer::finish_opaque(int ty, int rows)
{
    // Shrinking 10 rows to 3 gives heights 4, 3 and 3, so the third row reuses the second's
    // reciprocals. The initial -1 matches no real height.
    if (rows != m_reciprocal_rows) {
        m_reciprocals.resize(std::size_t(m_target_width));
        for (int tx = 0; tx < m_target_width; ++tx) {
            const double n = double(m_column_start[std::size_t(tx) + 1] - m_column_start[std::size_t(tx)]) * double(rows);
            m_reciprocals[std::size_t(tx)] = n > 0 ? 1.0 / (255.0 * n) : 0.0;
        }
        m_reciprocal_rows = rows;
    }
    const std::uint64_t* sums = m_sums.data();
    std::uint8_t* out = m_out.pixel(0, ty);
    for (int tx = 0; tx < m_target_width; ++tx) {
        const double weight = m_reciprocals[std::size_t(tx)];
        const std::uint64_t* s = sums + std::size_t(tx) * 4;
        out[tx * 4] = std::uint8_t(std::min(255.0, double(s[0]) * weight + 0.5));
        out[tx * 4 + 1] = std::uint8_t(std::min(255.0, double(s[1]) * weight + 0.5));
        out[tx * 4 + 2] = std::uint8_t(std::min(255.0, double(s[2]) * weight + 0.5));
        out[tx * 4 + 3] = 255;
    }
}

// Colour weighted by alpha, so a transparent pixel's hidden colour does not bleed into its
// neighbours; a wholly transparent target pixel is transparent black.
void AreaReducer::finish(int ty, const std::uint64_t* sums, int rows)
{
    for (int tx = 0; tx < m_target_width; ++tx) {
        const std::uint64_t* s = sums + std::size_t(tx) * 4;
        std::uint8_t* out = m_out.pixel(tx, ty);
        const std::uint64_t n = std::uint64_t(m_column_start[std::size_t(tx) + 1] - m_column_start[std::size_t(tx)]) * std::uint64_t(rows);
        // An alpha sum of zero would make the division below divide by zero.
        if (n == 0 || s[3] == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        // One division a pixel, in double: its 53 bits hold every sum exactly.
        const double weight = 1.0 / double(s[3]);
        // Colour is divided by the alpha sum, alpha by the pixel count. An opaque red of 200
        // beside a transparent pixel gives 51000 / 255 = 200 and an alpha of 255 / 2, rounded to
        // 128.
        for (int c = 0; c < 3; ++c)
            out[c] = std::uint8_t(std::min(255.0, double(s[c]) * weight + 0.5));
        out[3] = std::uint8_t(std::min(255.0, double(s[3]) / double(n) + 0.5));
    }
}

Bitmap AreaReducer::take()
{
    if (m_order == Order::Rows) {
        // No later row arrives to flush the last target row, so it is done here; with no rows at
        // all the bitmap stays zeroed.
        if (m_next_row > 0)
            flush_row(m_open_row);
    } else {
        for (int ty = 0; ty < m_target_height; ++ty) {
            const int rows = first_source(ty + 1, m_source_height, m_target_height) - first_source(ty, m_source_height, m_target_height);
            finish(ty, m_sums.data() + std::size_t(ty) * std::size_t(m_target_width) * 4, rows);
        }
    }
    // The sums are emptied and the bitmap is moved out, so this is the last call on a reducer.
    m_sums = {};
    m_row = {};
    m_plain = {};
    return std::move(m_out);
}

}
