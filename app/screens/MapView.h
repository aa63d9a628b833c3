// The card's full-screen map view "pnlMAPPA": a bar with the way back, the pinch-zoom view
// "MapBig" holding the map picture and, for a card without photos, the sheet "pnlSchedaMappa"
// with the card's text. Binds the map fields of the card screen's SchedaMgr.
#pragma once

#include <functional>
#include <memory>

namespace engine {
class Node;
}

namespace guida {
class SchedaMgr;
}

namespace guida::screens {

// `contacts` adds the card's contact lines to the sheet's column.
std::unique_ptr<engine::Node> map_view(SchedaMgr& card, std::function<void(engine::Node&)> contacts);

}
