// One list of entries, built from the structure document. Its id is its position in
// MANAGER::list_of_all_liste.
#pragma once

#include "app/content/classResources.h"
#include "engine/media/Picture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace guida {

struct classVoci {
    int id { 0 };
    std::string tipo;
    std::string local_folder_path;
    std::string path_thumb_icona;
    std::string thumb_timestamp;
    engine::PicturePtr icona;
    std::vector<std::string> categoria;
    std::optional<std::vector<int>> id_sottoVoci;
    ResourceList list_of_resources;
};

using VociPtr = std::shared_ptr<classVoci>;

}
