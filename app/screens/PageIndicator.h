// The page counter of a gallery ("2/5") and the controls that only make sense with more than
// one page (the counter's own pill, the arrows): follows the gallery's paged scroller every
// frame. Placed by the gallery layout.
#pragma once

#include "engine/core/Component.h"

#include <vector>

namespace engine {
class ImageView;
class Node;
class TextLabel;
}

namespace guida {
class ScrollRectHelper;
}

namespace guida::screens {

class PageIndicator : public engine::Component {
public:
    ScrollRectHelper* pages { nullptr };
    engine::TextLabel* counter { nullptr };
    // Shown only while there are two pages or more (nodes outside this component's node).
    std::vector<engine::Node*> multi_page_only;
    // The arrows: each is shown only while there is a page its way (a gallery does not wrap).
    engine::Node* previous { nullptr };
    engine::Node* next { nullptr };
    // This node's own backdrop, switched on and off with them.
    engine::ImageView* backdrop { nullptr };
    // The row of slides: only the slide on show takes the screen reader's focus, so reading
    // never scrolls the gallery to a picture nobody chose.
    engine::Node* slides { nullptr };

protected:
    void on_update() override;
};

}
