/*
 * Fits a grid to its node along one axis by rewriting either the cell size or the spacing.
 * Creation caches the node and its grid, start runs the first fit, and each update compares the
 * node's size with the last one applied. A change of padding, count or settings alone does not
 * cause a refit.
 */
#include "app/views/AdjustGridLayoutCellSize.h"

#include "engine/core/Node.h"
#include "engine/ui/GridLayout.h"

#include <algorithm>

namespace guida {

void AdjustGridLayoutCellSize::on_create()
{
    transform = &node();
    grid = node().get_component<engine::GridLayout>();
}

void AdjustGridLayoutCellSize::on_start() { update(); }

void AdjustGridLayoutCellSize::on_update()
{
    if (transform && transform->size() != m_applied_size)
        update();
}

void AdjustGridLayoutCellSize::update()
{
    // Recorded even when the fit below returns early, so an unusable grid is not tried again until
    // the size changes.
    if (transform)
        m_applied_size = transform->size();
    if (type == Expand::cell)
        UpdateCellSize();
    else
        UpdateCellSpace();
}

void AdjustGridLayoutCellSize::UpdateCellSize()
{
    if (!grid || !transform)
        return;
    const int n = grid->constraint_count();
    if (n < 1)
        return;
    const engine::Padding pad = grid->padding();
    const engine::Vec2 size = transform->size();
    const engine::Vec2 spacing = grid->spacing();
    engine::Vec2 cell = grid->cell_size();
    if (expand == Axis::X) {
        // Cells share what padding and the n - 1 inner gaps leave: width 1000, padding 20 + 20,
        // spacing 10 and 3 columns give 940 / 3, about 313.3.
        cell.x = (size.x - float(pad.left) - float(pad.right) - spacing.x * float(n - 1)) / float(n);
        if (ratioMode == RatioMode::Fixed)
            cell.y = cell.x * cellRatio;
    } else {
        cell.y = (size.y - float(pad.top) - float(pad.bottom) - spacing.y * float(n - 1)) / float(n);
        if (ratioMode == RatioMode::Fixed)
            cell.x = cell.y * cellRatio;
    }
    grid->set_cell_size(cell);
}

void AdjustGridLayoutCellSize::UpdateCellSpace()
{
    if (!grid || !transform)
        return;
    const int n = grid->constraint_count();
    if (n < 1)
        return;
    const engine::Padding pad = grid->padding();
    const engine::Vec2 size = transform->size();
    const engine::Vec2 cell = grid->cell_size();
    engine::Vec2 spacing = grid->spacing();
    if (expand == Axis::X) {
        // Divides by n + 1, not n - 1: 1000 wide without padding, three cells of 300 leave 100,
        // giving a gap of 25.
        float s = (size.x - float(pad.left) - float(pad.right) - cell.x * float(n)) / float(n + 1);
        spacing.x = std::clamp(s, 0.f, 300.f);
        if (ratioMode == RatioMode::Fixed)
            spacing.y = spacing.x * cellRatio;
    } else {
        // The vertical gap is capped at half the cell height, not at a constant.
        float s = (size.y - float(pad.top) - float(pad.bottom) - cell.y * float(n)) / float(n + 1);
        // max() first: a negative cell height must not make the range empty.
        spacing.y = std::min(std::max(s, 0.f), std::max(cell.y * 0.5f, 0.f));
        if (ratioMode == RatioMode::Fixed)
            spacing.x = spacing.y * cellRatio;
    }
    grid->set_spacing(spacing);
}

}
