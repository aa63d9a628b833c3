// The home screen "pnlMAIN": header with the municipality's logo and welcome, the home
// slideshow, the link buttons, the seven category buttons in the two interface variants, the
// policy button and the language selector. Binds MANAGER's home fields as it builds.
#pragma once

#include <memory>

namespace engine {
class Node;
}

namespace guida {
class MANAGER;
}

namespace guida::screens {

std::unique_ptr<engine::Node> home_screen(MANAGER& manager);

}
