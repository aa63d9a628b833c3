// One slide of a gallery: shows its picture and keeps itself exactly one window wide, the window
// being the node two levels up (the parent of the slide container). Cloned by GalleryMgr.
#pragma once

#include "engine/core/Component.h"
#include "engine/media/Picture.h"

namespace engine {
class ImageView;
class Node;
}

namespace guida {

class galleryItemMgr : public engine::Component {
public:
    // The window one slide fills: the parent of the slide's parent. Taken at creation.
    engine::Node* m_GalleryParent { nullptr };
    // Set by the slide template.
    engine::ImageView* m_image { nullptr };
    // The slide's own node. Taken at creation.
    engine::Node* m_Rect { nullptr };

    // Shows the picture; a null picture leaves what the slide shows.
    void Init(engine::PicturePtr _sprite);
    // Width of the window, height unchanged. Run every frame.
    void Rescale();

protected:
    void on_create() override;
    void on_update() override;
};

}
