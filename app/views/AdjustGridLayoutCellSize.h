// Sizes the cells, or the gaps, of its node's GridLayout so that the grid's fixed number of
// columns (or rows) fills the node's rectangle. Placed by the screen layouts; it updates once
// before its first frame and again whenever its rectangle changes size.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class GridLayout;
class Node;
}

namespace guida {

class AdjustGridLayoutCellSize : public engine::Component {
public:
    // X: across the width, the grid's count is a number of columns. Y: along the height, rows.
    enum class Axis { X = 0, Y = 1 };
    // What is fitted: the cell size or the spacing.
    enum class Expand { cell = 0, space = 1 };
    // Free: the other dimension keeps its value. Fixed: it is the fitted one times cellRatio.
    enum class RatioMode { Free = 0, Fixed = 1 };

    // Settings of the screen layout.
    Axis expand { Axis::X };
    Expand type { Expand::cell };
    RatioMode ratioMode { RatioMode::Free };
    float cellRatio { 1 };
    // Taken when the component is created.
    engine::Node* transform { nullptr };
    engine::GridLayout* grid { nullptr };

    // Both leave the grid as it is without a GridLayout or when the grid's count gives no
    // whole share (a count below 1).
    void UpdateCellSize();
    void UpdateCellSpace();

protected:
    void on_create() override;
    void on_start() override;
    void on_update() override;

private:
    void update();
    engine::Vec2 m_applied_size;
};

}
