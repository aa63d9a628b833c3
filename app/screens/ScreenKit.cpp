/*
 * Small builders that turn a bare node into a placed, painted, labelled or pressable one by adding
 * engine components and setting them up. They stack: a caption is a label with an updater, a label
 * ends in fit_text, glyph joins child, pin and picture, and text_field combines several of these.
 * Some of them write the node's role, so on one node the last such call decides what it is
 * announced as.
 */
#include "app/screens/ScreenKit.h"

#include "app/languages/AutoUpdateContent.h"
#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "engine/ui/Button.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/Mask.h"
#include "engine/ui/TextField.h"

namespace guida::screens {

std::unique_ptr<engine::Node> panel(std::string name) { return std::make_unique<engine::Node>(std::move(name)); }

engine::Node& child(engine::Node& parent, std::string name) { return parent.add_child(std::move(name)); }

void band_top(engine::Node& n, float top, float height, float left, float right)
{
    n.set_anchors({ 0, 1 }, { 1, 1 });
    n.set_pivot({ 0.5f, 1 });
    // With left 40 and right 20 the band is 60 narrower than its parent and its centre moves 10
    // right, which leaves exactly 40 and 20 at the sides.
    n.set_size_delta({ -(left + right), height });
    n.set_anchored_position({ (left - right) / 2, -top });
}

void pin(engine::Node& n, engine::Vec2 anchor, engine::Vec2 size, engine::Vec2 offset) { n.place(anchor, size, offset); }

void fill_parent(engine::Node& n, float inset) { n.stretch(inset, inset, inset, inset); }

engine::ImageView& paint(engine::Node& n, engine::Color color, float corner)
{
    auto& image = n.add_component<engine::ImageView>();
    image.set_color(color);
    image.set_corner_radius(corner);
    return image;
}

engine::ImageView& picture(engine::Node& n, engine::PicturePtr p, engine::Color tint)
{
    auto& image = n.add_component<engine::ImageView>(std::move(p));
    image.set_color(tint);
    image.set_preserve_aspect(true);
    image.set_raycast_target(false);
    // A role set earlier is overwritten, so describe() or button() on the same node has to come
    // after this call.
    n.set_role(std::string(AccessibleRole::Decorative));
    return image;
}

engine::Node& glyph(engine::Node& parent, std::string name, Glyph g, engine::Vec2 anchor, float size, engine::Color tint,
    engine::Vec2 offset)
{
    engine::Node& n = child(parent, std::move(name));
    pin(n, anchor, { size, size }, offset);
    picture(n, pictogram(g), tint);
    return n;
}

engine::TextLabel& label(engine::Node& n, std::string text, TextStyle style)
{
    auto& l = n.add_component<engine::TextLabel>(std::move(text));
    l.set_font_size(style.size);
    l.set_color(style.color);
    l.set_alignment(style.align);
    l.set_bold(style.bold);
    l.set_wrap(style.wrap);
    // Grow with wrapping switched off becomes OneLine, since a line that may not break cannot grow
    // downwards; any other combination keeps its fit, which may replace the wrap set above.
    if (style.fit != TextFit::Grow || style.wrap == engine::Wrap::Words)
        fit_text(l, style.fit, style.min_size);
    else
        fit_text(l, TextFit::OneLine, style.min_size);
    return l;
}

void fit_text(engine::TextLabel& l, TextFit fit, float min_size)
{
    // The default comes from the current font size, so that has to be set first: size 44 with
    // min_size 0 can shrink to 22.
    l.set_min_font_size(min_size > 0 ? min_size : l.font_size() * 0.5f);
    switch (fit) {
    // Grow leaves the label's wrap as it is; the other cases set it.
    case TextFit::Grow:
        l.set_fit(engine::Fit::Width);
        l.set_max_lines(0);
        break;
    case TextFit::OneLine:
        l.set_fit(engine::Fit::Box);
        l.set_wrap(engine::Wrap::None);
        l.set_max_lines(1);
        break;
    case TextFit::TwoLines:
        l.set_fit(engine::Fit::Box);
        l.set_wrap(engine::Wrap::Words);
        l.set_max_lines(2);
        break;
    case TextFit::Shrink:
        l.set_fit(engine::Fit::Box);
        l.set_wrap(engine::Wrap::Words);
        l.set_max_lines(0);
        break;
    }
}

engine::TextLabel& caption(engine::Node& n, int id, std::string layout_text, TextStyle style)
{
    auto& l = label(n, std::move(layout_text), style);
    auto& updater = n.add_component<AutoUpdateContent>();
    updater.tipo = AutoUpdateContent::Type::text;
    updater.idContent = std::to_string(id);
    return l;
}

engine::TextLabel& caption(engine::Node& n, const AppText& word, TextStyle style)
{
    return caption(n, word.position, std::string(word.italian), style);
}

void describe(engine::Node& n, std::string role, std::function<std::string()> describe)
{
    n.set_role(std::move(role));
    n.add_component<AccessibleName>().describe = std::move(describe);
    n.add_component<engine::Focusable>().set_reading_only(true);
}

void readable(engine::Node& n, engine::TextLabel& text, std::string role)
{
    n.set_role(std::move(role));
    // The component is given the label's address, so the label has to live as long as the
    // component uses it.
    n.add_component<AccessibleName>().caption = &text;
    n.add_component<engine::Focusable>().set_reading_only(true);
}

engine::Button& button(engine::Node& n, std::string name, std::function<void()> action)
{
    auto& b = n.add_component<engine::Button>();
    b.add_listener(std::move(action));
    n.set_role(std::string(AccessibleRole::Button));
    n.set_label(std::move(name));
    n.set_min_hit_size({ MinTarget, MinTarget });
    return b;
}

engine::Button& button(engine::Node& n, const AppText& name, std::function<void()> action)
{
    auto& b = button(n, app_text(name), std::move(action));
    // The closure keeps a pointer, not a copy: the word has to outlive the node, so pass a lasting
    // app text and never a temporary.
    const AppText* word = &name;
    n.add_component<AccessibleName>().describe = [word] { return app_text(*word); };
    return b;
}

engine::Button& button(engine::Node& n, engine::TextLabel& caption, std::function<void()> action)
{
    // The plain overload needs a name at once, so the caption's present one is used; the component
    // added next follows later changes.
    auto& b = button(n, AccessibleName::label_for(caption), std::move(action));
    n.add_component<AccessibleName>().caption = &caption;
    return b;
}

engine::TextField& text_field(engine::Node& n, const AppText& placeholder, TextStyle style, float height)
{
    paint(n, palette::white, height / 2);
    n.add_component<engine::Mask>();
    glyph(n, "imgCerca", Glyph::Cerca, { 0, 0.5f }, height * 0.55f, palette::muted, { height * 0.3f, 0 });

    auto& field = n.add_component<engine::TextField>();
    n.add_component<engine::Focusable>().set_wants_text_input(true);
    // Forced whatever the caller asked for; with the default fit, label() then turns this into
    // OneLine.
    style.wrap = engine::Wrap::None;
    style.align = engine::TextAlign::Left;
    engine::Node& text = child(n, "txtTesto");
    text.stretch(0, 0, 0, 0);
    auto& text_label = label(text, "", style);
    engine::Node& composing = child(n, "txtComposizione");
    composing.stretch(0, 0, 0, 0);
    TextStyle composing_style = style;
    composing_style.color = palette::terracotta;
    auto& composing_label = label(composing, "", composing_style);
    engine::Node& caret = child(n, "imgCursore");
    caret.set_anchors({ 0, 0 }, { 0, 1 });
    // Anchored to the full height less 40 percent: a field 100 tall gets a caret 4 wide and 60
    // tall.
    caret.set_size_delta({ 4, -height * 0.4f });
    paint(caret, style.color).set_raycast_target(false);
    field.set_parts(&text_label, &composing_label, &caret);
    // At height 100 the magnifier runs from 30 to 85, so the text starts at 101 and stops 50
    // before the right edge.
    field.set_insets(height * 0.3f + height * 0.55f + 16, height / 2);
    field.set_placeholder(std::string(placeholder.italian));

    engine::TextField* self = &field;
    // Named in the chosen language, like every control.
    button(n, placeholder, [self] { self->focus(); });
    // Has to follow button(), which has just set the Button role; the listener and the minimum hit
    // size it added stay.
    n.set_role(std::string(AccessibleRole::TextBox));
    return field;
}

engine::Node& scrolling_column(engine::Node& scroller, std::string name, engine::Padding padding, float spacing)
{
    engine::Node& column = child(scroller, std::move(name));
    column.set_anchors({ 0, 1 }, { 1, 1 });
    // With anchors and pivot at the top, the column grows downwards from the scroller's top edge
    // as the stack fits its height, which starts at 0.
    column.set_pivot({ 0.5f, 1 });
    column.set_size_delta({ 0, 0 });
    auto& stack = column.add_component<engine::StackLayout>(engine::Axis::Vertical);
    stack.set_padding(padding);
    stack.set_spacing(spacing);
    stack.set_fit_content(true);
    stack.set_fit_labels(true);
    auto& scroll = scroller.add_component<engine::ScrollView>();
    scroll.set_content(&column);
    scroll.set_horizontal(false);
    scroll.set_vertical(true);
    scroll.set_scroll_sensitivity(wheel_step);
    return column;
}

}
