// The automation driver's views of the running app: the node tree and the app's state.
#pragma once

#include <nlohmann/json.hpp>

namespace engine {
class Node;
class Preferences;
}

namespace guida::player {

// `screen_height`: the screen's height in pixels, to give hit areas in window pixels (origin
// at the top left, as `click` takes them).
nlohmann::ordered_json tree_of(const engine::Node& node, float screen_height);
// Whether a node is a control: it has an enabled Button, or a Toggle a press can flip.
bool is_control(const engine::Node& node);
nlohmann::ordered_json app_state(const engine::Node& root, const engine::Preferences& prefs);

}
