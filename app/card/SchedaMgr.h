// The card screen: shows one detail card (title, description, logo, gallery, contact lines,
// map and PDF buttons) and handles its taps. The list screen starts Init and waits for it.
#pragma once

#include "app/content/classScheda.h"
#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace engine {
class TextLabel;
class ImageView;
class ScrollView;
}

namespace guida {

class GalleryMgr;
class AutoUpdateContent;
class PinchableScrollrect;
class zb_WebRequest;

class SchedaMgr : public engine::Component {
public:
    using Panel = engine::Node;

    // The social networks' web host names, which a contact line's link must contain.
    static constexpr const char* FacebookHost = "www.facebook.com";
    static constexpr const char* InstagramHost = "www.instagram.com";

    SchedaPtr m_scheda;
    GalleryMgr* m_gallery { nullptr };
    engine::TextLabel* txtTitolo { nullptr };
    engine::ImageView* imgLogo { nullptr };
    engine::TextLabel* txtDescrizione { nullptr };
    engine::ScrollView* scrDescrizione { nullptr };
    AutoUpdateContent* au_logo { nullptr };
    std::vector<Panel*> list_of_info_elements;
    Panel* pnlBtnMappa { nullptr };
    Panel* pnlBtnPDF { nullptr };
    engine::ImageView* imgMappa { nullptr };
    Panel* pnlMAPPA { nullptr };
    PinchableScrollrect* scrMappa { nullptr };
    zb_WebRequest* zb_Web { nullptr };

    engine::Routine Init(SchedaPtr _scheda);
    engine::Routine ProcessLogo(std::string path_logo);
    engine::Routine ProcessMap();

    void OnBtn_LuogoClick();
    void OnBtn_TelefonoClick(bool cellulare);
    void OnBtn_OpenLink(const std::string& tipo);
    void OnBtn_ShowMappa();
    void OnBtn_OpenPDF();
    void OnBtn_BackFromMap();
};

}
