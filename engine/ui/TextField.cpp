#include "engine/ui/TextField.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t sequence_length(std::string_view s, std::size_t i)
{
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
            return 0;
    return n;
}

std::size_t code_points(std::string_view s)
{
    return std::size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// Combining marks of the blocks a European keyboard produces (U+0300-U+036F, U+1AB0-U+1AFF,
// U+1DC0-U+1DFF, U+20D0-U+20FF, U+FE20-U+FE2F): BackSpace removes them with their letter.
bool combining_mark(std::string_view s, std::size_t i, std::size_t n)
{
    auto b = [&](std::size_t k) { return unsigned(static_cast<unsigned char>(s[i + k])); };
    unsigned cp = n == 2 ? (b(0) & 0x1f) << 6 | (b(1) & 0x3f) : n == 3 ? (b(0) & 0x0f) << 12 | (b(1) & 0x3f) << 6 | (b(2) & 0x3f) : 0;
    return (cp >= 0x300 && cp <= 0x36f) || (cp >= 0x1ab0 && cp <= 0x1aff) || (cp >= 0x1dc0 && cp <= 0x1dff)
        || (cp >= 0x20d0 && cp <= 0x20ff) || (cp >= 0xfe20 && cp <= 0xfe2f);
}

}

void TextField::set_text(std::string text)
{
    m_text.clear();
    m_composition.clear();
    append(text, std::size_t(-1));
    place();
}

void TextField::set_placeholder(std::string text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = std::move(text);
    place();
}

void TextField::set_insets(float left, float right)
{
    m_inset_left = left;
    m_inset_right = right;
    place();
}

int TextField::add_listener(std::function<void(const std::string&)> listener)
{
    m_listeners.push_back({ m_next_id, std::move(listener) });
    return m_next_id++;
}

void TextField::remove_listener(int id)
{
    std::erase_if(m_listeners, [id](const Listener& l) { return l.id == id; });
}

void TextField::insert(std::string_view utf8)
{
    if (append(utf8, m_max_length))
        changed();
}

bool TextField::append(std::string_view utf8, std::size_t max_length)
{
    std::size_t length = code_points(m_text);
    const std::size_t before = m_text.size();
    for (std::size_t i = 0; i < utf8.size() && length < max_length;) {
        std::size_t n = sequence_length(utf8, i);
        if (n == 0) {
            ++i;
            continue;
        }
        auto c = static_cast<unsigned char>(utf8[i]);
        // One line: line breaks, tabs and other control characters are not text here.
        if (!(n == 1 && (c < 0x20 || c == 0x7f))) {
            m_text.append(utf8.substr(i, n));
            ++length;
        }
        i += n;
    }
    return m_text.size() != before;
}

void TextField::delete_backward()
{
    if (m_text.empty())
        return;
    for (;;) {
        std::size_t start = m_text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(m_text[start]) & 0xc0) == 0x80)
            --start;
        bool mark = combining_mark(m_text, start, m_text.size() - start);
        m_text.erase(start);
        if (!mark || m_text.empty())
            break;
    }
    changed();
}

void TextField::clear()
{
    if (m_text.empty())
        return;
    m_text.clear();
    changed();
}

static FocusManager* focus_manager(const Node& node) { return node.loop() ? FocusManager::of(*node.loop()) : nullptr; }

bool TextField::has_focus() const
{
    FocusManager* focus = focus_manager(node());
    return focus && focus->focused() == &node();
}

void TextField::focus()
{
    if (FocusManager* focus = focus_manager(node()); focus && focus->focused() != &node())
        focus->set_focus(&node(), FocusManager::Cause::Pointer);
    m_blink_from = loop() ? loop()->time() : 0;
    place();
}

void TextField::blur()
{
    if (has_focus())
        focus_manager(node())->clear_focus();
    m_composition.clear();
    place();
}

void TextField::set_parts(TextLabel* text, TextLabel* composition, Node* caret)
{
    m_text_label = text;
    m_composition_label = composition;
    m_caret = caret;
    for (auto* l : { text, composition })
        if (l) {
            l->set_rich_text(false);
            l->set_wrap(Wrap::None);
        }
    if (text)
        m_text_color = text->color();
    place();
}

void TextField::changed()
{
    m_blink_from = loop() ? loop()->time() : 0;
    place();
    // A listener may add or remove listeners; they count from the next edit.
    auto listeners = m_listeners;
    std::string text = m_text;
    for (auto& l : listeners)
        l.fn(text);
}

void TextField::on_update()
{
    // Laid out before it had a size, resized since, or the focus came or went.
    const bool focused = has_focus();
    if (focused != m_had_focus) {
        m_had_focus = focused;
        m_blink_from = loop() ? loop()->time() : 0;
        if (!focused)
            m_composition.clear();
        place();
    } else if (node().rect().width != m_placed_width) {
        place();
    }
    if (!focused)
        return;
    Input& in = input();
    in.want_text_input();
    if (in.composition() != m_composition) {
        m_composition = in.composition();
        place();
    }
    if (!in.typed_text().empty())
        insert(in.take_typed_text());
    if (in.take_captured_key(Key::Backspace))
        delete_backward();
    if (in.take_captured_key(Key::Escape)) {
        // Given up first, so listeners hear an edit of a field that is no longer typed in.
        blur();
        clear();
        return;
    }
    // The caret blinks at about 1 Hz and shows at once after every edit; the loop's clock sets
    // the phase, so an idle loop sleeps until the next change of the caret.
    const double now = loop()->time();
    const double phase = std::fmod(std::max(0.0, now - m_blink_from), 1.0);
    if (m_caret)
        m_caret->set_shown(phase < 0.6);
    loop()->request_frame_at(now + (phase < 0.6 ? 0.6 - phase : 1.0 - phase));
}

void TextField::place()
{
    const bool focused = has_focus();
    const bool empty = m_text.empty() && m_composition.empty();
    if (m_text_label) {
        m_text_label->set_text(empty && !focused ? m_placeholder : m_text);
        Color c = m_text_color;
        // Lighter than the text, yet still 4.5:1 for dark ink on white.
        if (empty && !focused)
            c.a *= 0.7f;
        m_text_label->set_color(c);
    }
    if (m_composition_label)
        m_composition_label->set_text(focused ? m_composition : std::string());
    if (m_caret)
        m_caret->set_shown(focused);
    if (!m_text_label)
        return;

    // Left to right from the field's left edge: text, composition, caret; shifted left so the
    // caret stays inside when the whole is wider than the field.
    m_placed_width = node().rect().width;
    const float width = std::max(0.f, m_placed_width - m_inset_left - m_inset_right);
    const float text_w = m_text_label->text().empty() ? 0 : m_text_label->preferred_width();
    const float comp_w = m_composition_label && !m_composition_label->text().empty() ? m_composition_label->preferred_width() : 0;
    const float caret_w = m_caret ? m_caret->size().x : 0;
    // A placeholder starts at the left edge and is clipped at the right; typed text ends at
    // the caret.
    const bool placeholder = empty && !focused;
    const float shift = m_inset_left + (placeholder ? 0.f : std::min(0.f, width - (text_w + comp_w + caret_w)));
    auto put = [&](Node& n, float x, float w) {
        n.set_anchors({ 0, 0 }, { 0, 1 });
        n.set_pivot({ 0, 0.5f });
        n.set_size_delta({ w, n.size_delta().y });
        n.set_anchored_position({ x, 0 });
    };
    put(m_text_label->node(), shift, std::max(text_w, width));
    if (m_composition_label)
        put(m_composition_label->node(), shift + text_w, comp_w);
    if (m_caret)
        put(*m_caret, shift + text_w + comp_w, caret_w);
}

}
