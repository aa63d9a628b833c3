// Lays the active children out in equal cells, row by row from the upper-left corner. Screens
// set the cell size and constraint; AdjustGridLayoutCellSize-like helpers rewrite them.
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

class GridLayout : public LayoutGroup {
public:
    // Defaults: Flexible, count 2, cells 100 x 100, no spacing.
    void set_constraint(GridConstraint c) { m_constraint = c; }
    GridConstraint constraint() const { return m_constraint; }
    // The number of columns (FixedColumnCount) or rows (FixedRowCount); at least 1 is used.
    void set_constraint_count(int n) { m_constraint_count = n; }
    int constraint_count() const { return m_constraint_count; }
    void set_cell_size(Vec2 s) { m_cell_size = s; }
    Vec2 cell_size() const { return m_cell_size; }
    void set_spacing(Vec2 s) { m_spacing = s; }
    Vec2 spacing() const { return m_spacing; }

    // Columns and rows for `child_count` children at the node's current width (Flexible: as many
    // columns as fit, at least 1).
    int column_count(int child_count) const;
    int row_count(int child_count) const;

    // Every child gets the cell size. The block of used cells sits in the padded area by the
    // child alignment. With fit_content the node's height holds the rows (FixedRowCount: its
    // width holds the columns).
    void apply() override;

private:
    GridConstraint m_constraint { GridConstraint::Flexible };
    int m_constraint_count { 2 };
    Vec2 m_cell_size { 100, 100 };
    Vec2 m_spacing;
};

}
