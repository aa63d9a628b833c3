/*
 * Works out columns and rows from the constraint, optionally resizes the node to hold them, then
 * places the children row by row. `apply` takes both counts before resizing, and reads the node's
 * size only afterwards, so alignment uses the fitted size.
 */
#include "engine/ui/GridLayout.h"

#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace engine {

namespace {

// The alignment's value counts across rows of three: 5 gives x = 2 * 0.5 = 1 and y = 1 * 0.5 =
// 0.5.
float alignment_x(ChildAlignment a) { return float(int(a) % 3) * 0.5f; }
float alignment_y(ChildAlignment a) { return float(int(a) / 3) * 0.5f; }

}

int GridLayout::column_count(int child_count) const
{
    int count = std::max(1, m_constraint_count);
    switch (m_constraint) {
    case GridConstraint::FixedColumnCount:
        return count;
    case GridConstraint::FixedRowCount:
        // The small subtraction keeps a rounding error from adding a column: 6 children in 3 rows
        // give 2 columns, 7 give 3.
        return std::max(1, int(std::ceil(float(child_count) / float(count) - 0.001f)));
    case GridConstraint::Flexible:
        break;
    }
    float step = m_cell_size.x + m_spacing.x;
    if (step <= 0)
        return std::max(1, child_count);
    float width = node().size().x - float(padding().left + padding().right);
    // The last column has no spacing after it, so one spacing is added to the width: 320 wide with
    // cells of 100 and spacing 10 gives 330 / 110 = 3.
    return std::max(1, int(std::floor((width + m_spacing.x + 0.001f) / step)));
}

int GridLayout::row_count(int child_count) const
{
    if (m_constraint == GridConstraint::FixedRowCount)
        return std::max(1, m_constraint_count);
    int cols = column_count(child_count);
    return (child_count + cols - 1) / cols;
}

void GridLayout::apply()
{
    auto children = layout_children();
    int n = int(children.size());
    int cols = column_count(n);
    int rows = row_count(n);
    Padding pad = padding();

    // Runs before the empty check, so a grid that lost its children is resized too.
    if (fit_content()) {
        if (m_constraint == GridConstraint::FixedRowCount)
            node().set_width(float(pad.left + pad.right) + float(cols) * m_cell_size.x + float(std::max(cols - 1, 0)) * m_spacing.x);
        else
            node().set_height(float(pad.top + pad.bottom) + float(rows) * m_cell_size.y + float(std::max(rows - 1, 0)) * m_spacing.y);
    }
    if (n == 0)
        return;

    // Aligns only the cells in use: 2 children in a 5-column grid are centred as a block 2 cells
    // wide.
    int used_cols = std::clamp(cols, 1, n);
    int used_rows = std::clamp(rows, 1, (n + cols - 1) / cols);
    Vec2 required { float(used_cols) * m_cell_size.x + float(used_cols - 1) * m_spacing.x,
        float(used_rows) * m_cell_size.y + float(used_rows - 1) * m_spacing.y };
    Vec2 size = node().size();
    Vec2 available { size.x - float(pad.left + pad.right), size.y - float(pad.top + pad.bottom) };
    Vec2 start { float(pad.left) + (available.x - required.x) * alignment_x(child_alignment()),
        float(pad.top) + (available.y - required.y) * alignment_y(child_alignment()) };

    for (int i = 0; i < n; ++i) {
        int col = i % cols, row = i / cols;
        place_child(*children[std::size_t(i)],
            { start.x + float(col) * (m_cell_size.x + m_spacing.x), start.y + float(row) * (m_cell_size.y + m_spacing.y) },
            m_cell_size);
    }
}

}
