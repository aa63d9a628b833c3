// The layout of the feedback band: a dark rounded strip above the bottom edge, over every
// screen, with one or two lines of white text; a tap on it sends it away.
#pragma once

#include "engine/core/Node.h"

#include <memory>

namespace guida::screens {

std::unique_ptr<engine::Node> feedback_band();

}
