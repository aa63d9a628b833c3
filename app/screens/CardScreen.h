// The card screen "pnlScheda" (SchedaMgr): the card's gallery with the close control and the
// logo, then a scrolling column with title, description, the map and PDF buttons and the
// contact block of seven lines; the map view lies over it all. Binds MANAGER::mgrScheda and
// pnlScheda and every SchedaMgr field as it builds.
#pragma once

#include <memory>

namespace engine {
class Node;
}

namespace guida {
class MANAGER;
}

namespace guida::screens {

std::unique_ptr<engine::Node> card_screen(MANAGER& manager);

}
