// The card's full-screen map view "pnlMAPPA": a bar with the way back, the pinch-zoom view
// "MapBig" holding the map picture, "Indicazioni" when the card has a place and, for a card
// without photos, the sheet "pnlSchedaMappa" with the card's text. Binds the map fields of the
// card screen's SchedaMgr.
#pragma once

#include <functional>
#include <memory>

namespace engine {
class Node;
}

namespace guida {
class SchedaMgr;
class CardExtras;
}

namespace guida::screens {

// The sheet's column gets `before_text` (what goes under the title) before the description and
// `after_text` (the card's buttons and contact lines) after it.
std::unique_ptr<engine::Node> map_view(SchedaMgr& card, CardExtras& extras, std::function<void(engine::Node&)> before_text,
    std::function<void(engine::Node&)> after_text);

}
