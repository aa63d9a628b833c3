/*
 * Places children one after another along an axis, with padding, spacing and alignment, and can
 * size the node to fit them. The plain path in apply measures each child, adds up the lengths,
 * then places them all. With a view set on a vertical stack, apply_virtual measures only the rows
 * near the view and relies on remembered heights for the rest. That path keeps m_rows, m_heights,
 * m_tops and m_child_index parallel, one entry per row, and recompute_tops has to follow a change
 * of heights before window or place_rows reads the tops.
 */
#include "engine/ui/StackLayout.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace engine {

namespace {

// Both rely on the order of ChildAlignment, three columns per row: MiddleRight is 5, so x is 5 % 3
// = 2, giving 1 (right), and y is 5 / 3 = 1, giving 0.5 (middle). Upper is 0 because offsets run
// down from the top.
float alignment_x(ChildAlignment a) { return float(int(a) % 3) * 0.5f; }
float alignment_y(ChildAlignment a) { return float(int(a) / 3) * 0.5f; }

// Rows within this share of the view's height above and below it are laid out too, so a
// scroll of a few rows finds them ready.
constexpr float Margin = 0.5f;

LayoutGroup* fitted_group(const Node& n)
{
    auto* group = ui_traits::enabled_with<LayoutGroup>(n, ui_traits::LayoutGroup);
    return group && group->fit_content() ? group : nullptr;
}

}

// Later sources override earlier ones: the child's own size, then FitToText (vertical only), then
// a label when m_fit_labels is on. A fitted group is applied first, since that is what gives the
// child its size.
float StackLayout::measured_length(Node& child, float across) const
{
    const bool vertical = m_axis == Axis::Vertical;
    if (LayoutGroup* group = fitted_group(child))
        group->apply();
    float length = vertical ? child.size().y : child.size().x;
    if (vertical)
        if (auto* fit = ui_traits::enabled_with<FitToText>(child, ui_traits::FitToText))
            length = fit->preferred_height(across);
    if (m_fit_labels)
        if (auto* label = ui_traits::enabled_with<TextLabel>(child, ui_traits::TextLabel))
            length = vertical ? label->preferred_height(across) : label->preferred_width();
    return length;
}

void StackLayout::apply()
{
    if (m_view && m_axis == Axis::Vertical) {
        apply_virtual();
        return;
    }
    auto children = layout_children();
    const bool vertical = m_axis == Axis::Vertical;
    const int along = vertical ? 1 : 0;
    auto get = [](Vec2 v, int axis) { return axis ? v.y : v.x; };
    auto make = [&](float along_value, float across_value) {
        return vertical ? Vec2 { across_value, along_value } : Vec2 { along_value, across_value };
    };

    Padding pad = padding();
    float pad_along_start = float(vertical ? pad.top : pad.left);
    float pad_along = float(vertical ? pad.top + pad.bottom : pad.left + pad.right);
    float pad_across_start = float(vertical ? pad.left : pad.top);
    float pad_across = float(vertical ? pad.left + pad.right : pad.top + pad.bottom);
    Vec2 size = node().size();
    float inner_across = get(size, 1 - along) - pad_across;

    // Sizes first: across the axis, then along it (fitted children lay themselves out now).
    std::vector<Vec2> sizes;
    sizes.reserve(children.size());
    for (Node* child : children) {
        Vec2 own = child->size();
        float across = m_control_child_size ? inner_across : get(own, 1 - along);
        // The size across is set before measuring, because a nested group lays itself out within
        // it.
        child->set_size(make(get(own, along), across));
        sizes.push_back(make(measured_length(*child, across), across));
    }

    float total = pad_along;
    // Spacing goes between children, not after the last: padding of 10 at both ends, three
    // children of 50 and spacing 5 give 20 + 150 + 10 = 180.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        total += get(sizes[i], along) + (i > 0 ? m_spacing : 0);
    m_content_length = total;

    if (fit_content()) {
        if (vertical)
            node().set_height(total);
        else
            node().set_width(total);
        // Read again so that the space left over below is taken from the new size.
        size = node().size();
    }

    float align_along = vertical ? alignment_y(child_alignment()) : alignment_x(child_alignment());
    float align_across = vertical ? alignment_x(child_alignment()) : alignment_y(child_alignment());
    // With a size of 300, a total of 180, padding 10 and lower alignment, the first child starts
    // at 10 + 120 = 130 and the last ends at 290, which leaves the bottom padding of 10.
    float pos = pad_along_start + (get(size, along) - total) * align_along;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Vec2 s = sizes[i];
        float across_offset = pad_across_start + (inner_across - get(s, 1 - along)) * align_across;
        place_child(*children[i], make(pos, across_offset), s);
        pos += get(s, along) + m_spacing;
    }
}

// ---------------------------------------------------------------- long lists

void StackLayout::set_virtual_view(Node* view)
{
    // Everything measured is dropped, and the width of -1 makes the next refresh_rows start over.
    // Without a view the full child range is restored, or the node would stay limited to the last
    // window.
    m_view = view;
    m_rows.clear();
    m_heights.clear();
    m_tops.clear();
    m_rows_across = -1;
    if (!view)
        node().set_children_in_view(0, SIZE_MAX);
}

// Returns true when the rows or the width changed, which makes the caller recompute the tops. An
// unchanged tree revision and width skip the walk over the children; without a frame loop there is
// no revision, so the walk is made each time.
bool StackLayout::refresh_rows(float across)
{
    const FrameLoop* loop = node().loop();
    const std::uint64_t revision = loop ? loop->tree_revision() : 0;
    if (loop && revision == m_rows_revision && across == m_rows_across)
        return false;
    std::vector<Node*> rows;
    std::vector<std::size_t> index;
    const auto& children = node().children();
    rows.reserve(children.size());
    index.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i]->shown() && !children[i]->removal_pending()) {
            rows.push_back(children[i].get());
            index.push_back(i);
        }
    const bool same_rows = rows == m_rows;
    if (!same_rows) {
        // Rows that stay keep what they measured; new ones start at their own height.
        std::unordered_map<const Node*, float> known;
        known.reserve(m_rows.size());
        // The earlier pointers serve only as keys here and are not followed, as their nodes may be
        // gone.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            known.emplace(m_rows[i], m_heights[i]);
        std::vector<float> heights(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto it = known.find(rows[i]);
            heights[i] = it != known.end() ? it->second : rows[i]->size().y;
        }
        m_rows = std::move(rows);
        m_heights = std::move(heights);
    }
    // Updated even when the rows are the same: a hidden child added before them shifts their
    // indices.
    m_child_index = std::move(index);
    m_rows_revision = revision;
    const bool width_changed = across != m_rows_across;
    m_rows_across = across;
    return !same_rows || width_changed;
}

// Tops are offsets down from the node's top edge. With a block start of 10, heights 50 and 30 and
// spacing 5 they are 10 and 65. The total uses the padding instead of the block start, so
// alignment does not alter it.
void StackLayout::recompute_tops()
{
    m_tops.resize(m_rows.size());
    float pos = m_block_start;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = pos;
        pos += m_heights[i] + m_spacing;
    }
    float total = float(padding().top + padding().bottom);
    for (std::size_t i = 0; i < m_heights.size(); ++i)
        total += m_heights[i] + (i > 0 ? m_spacing : 0);
    m_content_length = total;
}

void StackLayout::place_rows(std::size_t first, std::size_t last, float across) const
{
    const Padding pad = padding();
    const float align_across = alignment_x(child_alignment());
    const float inner_across = node().size().x - float(pad.left + pad.right);
    for (std::size_t i = first; i < last; ++i) {
        Node& row = *m_rows[i];
        const float width = m_control_child_size ? across : row.size().x;
        const float x = float(pad.left) + (inner_across - width) * align_across;
        place_child(row, { x, m_tops[i] }, { width, m_heights[i] });
    }
}

// Updates m_heights but not m_tops; the caller must recompute those when `changed` is set. The
// flag is never cleared here, so it has to start as false.
void StackLayout::measure(std::size_t first, std::size_t last, float across, bool& changed)
{
    for (std::size_t i = first; i < last; ++i) {
        Node& row = *m_rows[i];
        const float width = m_control_child_size ? across : row.size().x;
        row.set_size({ width, m_heights[i] });
        const float length = measured_length(row, width);
        if (length != m_heights[i]) {
            m_heights[i] = length;
            changed = true;
        }
    }
}

std::pair<std::size_t, std::size_t> StackLayout::window(float top_y, float margin_share) const
{
    // The view in the node's coordinates, as offsets down from the node's top edge, grown by
    // a share of its height each way.
    const Rect v = m_view->bounds_in(&node());
    const float margin = v.height * margin_share;
    // For a top edge at 1000, a view from 600 to 900 and a margin of 150, `from` is -50 and `to`
    // is 550. Both searches need tops and bottoms in ascending order.
    const float from = top_y - (v.y + v.height) - margin, to = top_y - v.y + margin;
    // From the first row whose bottom lies below `from` to the last whose top lies above `to`.
    std::size_t lo = 0, hi = m_rows.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (m_tops[mid] + m_heights[mid] < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t a = lo, b = m_rows.size();
    while (a < b) {
        const std::size_t mid = (a + b) / 2;
        if (m_tops[mid] <= to)
            a = mid + 1;
        else
            b = mid;
    }
    // A half-open range. The second search starts at `lo`, so the range may be empty but never
    // reversed.
    return { lo, a };
}

void StackLayout::apply_virtual()
{
    const Padding pad = padding();
    const float across = node().size().x - float(pad.left + pad.right);
    const bool rebuilt = refresh_rows(across);
    bool moved_all = rebuilt;
    if (rebuilt || m_tops.size() != m_rows.size()) {
        m_block_start = float(pad.top);
        recompute_tops();
        moved_all = true;
    }
    // The height is set before the window is computed, as it can change the rectangle from which
    // top_y is read.
    if (fit_content())
        node().set_height(m_content_length);

    auto top_y = [&] { const Rect r = node().rect(); return r.y + r.height; };
    auto [first, last] = window(top_y(), Margin);
    // What is on screen stays put when rows above it change height: remember where the first
    // row in the view sits.
    const std::size_t anchor = window(top_y(), 0).first;
    // After a rebuild the same index may mean another row, and a view below all the rows has no
    // anchor.
    const bool anchored = !rebuilt && anchor < m_rows.size();
    const float anchor_top = anchored ? m_tops[anchor] : 0;

    // New heights can bring other rows into the window: if rows assumed to be 100 high turn out to
    // be 40, more of them fit. Each pass measures the new window, and the loop stops early once
    // nothing changes.
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        measure(first, last, across, changed);
        if (!changed)
            break;
        recompute_tops();
        if (fit_content())
            node().set_height(m_content_length);
        moved_all = true;
        std::tie(first, last) = window(top_y(), Margin);
    }
    if (!fit_content()) {
        // The block sits along the axis by the child alignment.
        const float start = float(pad.top) + (node().size().y - m_content_length) * alignment_y(child_alignment());
        if (start != m_block_start) {
            m_block_start = start;
            recompute_tops();
            moved_all = true;
        }
    }
    if (anchored && m_tops[anchor] != anchor_top) {
        // The anchor row moved down by the difference in the node; move the node up as much.
        const float shift = m_tops[anchor] - anchor_top;
        // c and d are where the node's own y axis points in its parent, so the shift stays right
        // when the node is scaled or rotated.
        const Affine to_parent = node().local_to_parent();
        node().set_anchored_position(node().anchored_position() + Vec2 { to_parent.c * shift, to_parent.d * shift });
        std::tie(first, last) = window(top_y(), Margin);
        bool changed = false;
        measure(first, last, across, changed);
        if (changed) {
            recompute_tops();
            if (fit_content())
                node().set_height(m_content_length);
        }
    }
    // Once any top has moved, rows outside the window need their new places too. Otherwise only
    // the window's rows are placed, which keeps an idle frame cheap in a long list.
    if (moved_all)
        place_rows(0, m_rows.size(), across);
    else
        place_rows(first, last, across);
    // Row numbers become child indices here: if child 1 of five is hidden, rows 1 and 2 are
    // children 2 and 3, and the range passed is 2 to 4, end excluded.
    if (first < last)
        node().set_children_in_view(m_child_index[first], m_child_index[last - 1] + 1);
    else
        node().set_children_in_view(0, 0);
}

}
