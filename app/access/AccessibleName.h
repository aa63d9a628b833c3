// Keeps a node's accessibility label (read by the automation tree and the screen reader) in the
// chosen language: equal to the plain text of a caption, which changes when the interface texts
// arrive and when the language changes, or made by a function of the current content (a slide's
// "Foto 2 di 6", a flag's language). Placed by the layouts next to a Button or on a picture or
// text that carries meaning.
#pragma once

#include "engine/core/Component.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class Node;
class TextLabel;
}

namespace guida {

class AccessibleName : public engine::Component {
public:
    // The caption to follow; it lives in the control's own subtree or beside it.
    engine::TextLabel* caption { nullptr };
    // When set, the label is what it returns (and `caption` is not looked at).
    std::function<std::string()> describe;

    // The label for a caption text: its plain text on one line.
    static std::string label_for(const engine::TextLabel& caption);

    // Brings every label of the subtree up to date now, hidden nodes included. A label is refreshed every frame, in
    // tree order, which may come before its caption changed in that frame; readers (the
    // automation tree, the screen reader) call this first, so a label always matches what is
    // drawn.
    static void refresh_all(engine::Node& root);

    void refresh();

protected:
    void on_create() override { refresh(); }
    void on_enable() override { refresh(); }
    void on_update() override { refresh(); }

private:
    std::uint64_t m_revision { 0 };
};

}
