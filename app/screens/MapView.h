// The card's full-screen map view "pnlMAPPA": a bar with the way back and the pinch-zoom view
// "MapBig" holding the map picture, and "Indicazioni" when the card has a place. Binds the map
// fields of the card screen's SchedaMgr.
#pragma once

#include <memory>

namespace engine {
class Node;
}

namespace guida {
class SchedaMgr;
class CardExtras;
}

namespace guida::screens {

std::unique_ptr<engine::Node> map_view(SchedaMgr& card, CardExtras& extras);

}
