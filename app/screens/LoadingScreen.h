// The loading screen "pnlLOADING": drawn over everything and catching every press while the
// start-up runs (and while a card is prepared): emblem, welcome, spinner, the row of stage
// icons, the no-connection notice and the progress bar with its text. Binds MANAGER's loading
// fields as it builds.
#pragma once

#include <memory>

namespace engine {
class Node;
}

namespace guida {
class MANAGER;
}

namespace guida::screens {

std::unique_ptr<engine::Node> loading_screen(MANAGER& manager);

}
