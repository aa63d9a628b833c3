// The automation driver's views of the running app: the node tree and the app's state.
#pragma once

#include <nlohmann/json.hpp>

namespace engine {
class Node;
class Preferences;
}

namespace guida::player {

nlohmann::ordered_json tree_of(const engine::Node& node);
nlohmann::ordered_json app_state(const engine::Node& root, const engine::Preferences& prefs);

}
