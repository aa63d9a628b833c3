// One localized interface text: its identifier and one text per language, in language order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace guida {

struct classTextUI {
    std::optional<std::string> id;
    std::vector<std::optional<std::string>> testo;
};

}
