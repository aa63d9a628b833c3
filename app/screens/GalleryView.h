// The layout of a gallery, shared by the home slideshow and the card gallery: a window onto a
// row of one-window-wide slides (GalleryMgr, its paged scroller and web request service on the
// window's node), page pins, a page counter and arrows.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Node;
}

namespace guida {
class GalleryMgr;
}

namespace guida::screens {

enum class CounterCorner { BottomRight, TopRight };

// The gallery's window node, named `name`, to be placed by the caller; `gallery` receives its
// GalleryMgr. Each slide is described as "Foto k di n", followed by `title` (in the chosen
// language) when it gives a text.
std::unique_ptr<engine::Node> gallery_view(std::string name, CounterCorner corner, GalleryMgr*& gallery,
    std::function<std::string()> title = {});

}
