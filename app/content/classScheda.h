// One detail card, built from the structure document. Its id is its position in
// MANAGER::list_of_all_schede.
#pragma once

#include "app/content/info.h"
#include "app/content/map.h"
#include "engine/media/Picture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace guida {

struct classScheda {
    int id { 0 };
    std::string tipo;
    std::string local_folder_path;
    std::string path_thumb_icona;
    std::string thumb_timestamp;
    engine::PicturePtr icona;
    std::vector<std::string> categoria;
    std::vector<std::string> gallery;
    std::string path_gallery_remote;
    std::string path_gallery_local;
    std::string path_logo;
    std::vector<std::string> titolo;
    std::vector<std::string> descrizione;
    std::vector<info> infos;
    std::shared_ptr<map> map_info;
    std::string path_pdf;
};

using SchedaPtr = std::shared_ptr<classScheda>;

}
