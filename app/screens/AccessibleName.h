// Keeps a control's accessibility label (read by the automation tree and a screen reader) equal
// to the plain text of its caption, which changes when the interface texts arrive and when the
// language changes. Placed by the layouts next to a Button.
#pragma once

#include "engine/core/Component.h"

#include <cstdint>
#include <string>

namespace engine {
class TextLabel;
}

namespace guida::screens {

class AccessibleName : public engine::Component {
public:
    // The caption to follow; it lives in the control's own subtree.
    engine::TextLabel* caption { nullptr };

    // The label for a caption text: its plain text on one line.
    static std::string label_for(const engine::TextLabel& caption);

protected:
    void on_create() override { refresh(); }
    void on_update() override { refresh(); }

private:
    void refresh();
    std::uint64_t m_revision { 0 };
};

}
