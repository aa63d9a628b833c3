// A gallery: a horizontal row of picture slides, one page per picture, with page pins. The home
// slideshow and the card gallery use it; each build brings the local folder in step with the
// pictures the server names.
#pragma once

#include "app/content/classGallery.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"

#include <string>
#include <vector>

namespace engine {
class Toggle;
}

namespace guida {

class ScrollRectHelper;
class zb_WebRequest;

class GalleryMgr : public engine::Component {
public:
    using Panel = engine::Node;

    engine::Template prefabImageItem;
    Panel* pnlContainerImages { nullptr };
    ScrollRectHelper* m_scroller { nullptr };
    zb_WebRequest* zb_Web { nullptr };
    std::vector<classGallery> list_of_gallery_images;
    Panel* goContainerPins { nullptr };
    engine::Template pinPrefab;
    std::vector<engine::Toggle*> list_of_pins;

    engine::Routine CreateGallery(std::string local_path, std::string remote_path);
    engine::Routine CreateGallery(std::string _local_folder_path, std::vector<std::string> _lstImagePaths);
    void CreateGallery(const std::vector<engine::PicturePtr>& pictures);
    void CreateGallery(const std::vector<classGallery>& records);
    engine::Routine PrepareHomeGallery(std::string local_folder_path, std::string remote_folder_path);
    static bool isNewData(const std::string& filename_remote, const std::vector<std::string>& m_list_of_files);
    static bool stillExistsOnServer(const std::string& filename_local, const std::vector<classGallery>& m_list_of_images);
    engine::Routine PreparePins();
    void Reset();

protected:
    void on_create() override;
    void on_update() override;
};

}
