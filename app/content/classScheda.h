// One detail card, built from the structure document. Its id is its position in
// MANAGER::list_of_all_schede.
#pragma once

#include "app/content/ContentDate.h"
#include "app/content/Coordinates.h"
#include "app/content/OpeningHours.h"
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

    // Optional keys; a document without them gives a card as before.
    // When the news was published or the event takes place ("data").
    std::optional<ContentDate> data;
    // Opening hours as written ("orari"), and as read when they are in the notation the app
    // knows; hours it cannot read are shown as written.
    std::string orari;
    std::optional<OpeningHours> orari_letti;
    // Where the card is ("lat", "lon" on the card, else on its first "luogo" line that has them).
    std::optional<Coordinates> posizione;
};

using SchedaPtr = std::shared_ptr<classScheda>;

}
