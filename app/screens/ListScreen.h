// The list screen "pnlVoci": a title bar with back and home, and a scrolling column of entries
// cloned from the "Voce" template. Binds MANAGER's list fields as it builds.
#pragma once

#include "engine/core/Template.h"

#include <memory>

namespace engine {
class Node;
}

namespace guida {
class MANAGER;
class GuideContent;
class Navigator;
}

namespace guida::screens {

std::unique_ptr<engine::Node> list_screen(MANAGER& manager);
// One entry: icon, caption and the marker of a sub-list; a tap shows what it stands for, through
// the navigator, in the guide's language.
engine::Template entry_template(const GuideContent& guide, Navigator& navigator);
// A heading between groups of entries (GroupHeading); its word is set on the clone.
engine::Template heading_template();

}
