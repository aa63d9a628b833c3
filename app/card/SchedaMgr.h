// The card screen: shows one detail card (title, description, logo, gallery, contact lines,
// map and PDF buttons) and handles its taps. The list screen starts Init and waits for it; the
// screen layout binds the fields below and the taps to the OnBtn_ handlers.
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

    // The social networks' web host names, which a contact line's link must contain. The
    // registered host without "www." also admits "m." and bare addresses of the same page.
    static constexpr const char* FacebookHost = "facebook.com";
    static constexpr const char* InstagramHost = "instagram.com";

    SchedaPtr m_scheda;
    GalleryMgr* m_gallery { nullptr };
    engine::TextLabel* txtTitolo { nullptr };
    engine::ImageView* imgLogo { nullptr };
    engine::TextLabel* txtDescrizione { nullptr };
    engine::ScrollView* scrDescrizione { nullptr };
    AutoUpdateContent* au_logo { nullptr };
    std::vector<Panel*> list_of_info_elements;
    // Under each line's caption, what a tap on it opens (ContactValue); parallel to the lines.
    // A label's node is hidden while it has nothing to say.
    std::vector<engine::TextLabel*> list_of_info_values;
    Panel* pnlBtnMappa { nullptr };
    // Over the map button, dimming it while the card's map picture could not be had.
    Panel* goMappaNonDisponibile { nullptr };
    Panel* pnlBtnPDF { nullptr };
    engine::ImageView* imgMappa { nullptr };
    Panel* pnlMAPPA { nullptr };
    PinchableScrollrect* scrMappa { nullptr };
    zb_WebRequest* zb_Web { nullptr };
    // The map view's sheet for a card without photos: its title, description and contact lines
    // (parallel to list_of_info_elements and list_of_info_values).
    Panel* pnlSheet { nullptr };
    engine::TextLabel* txtTitoloSheet { nullptr };
    engine::TextLabel* txtDescrizioneSheet { nullptr };
    std::vector<Panel*> sheet_info_elements;
    std::vector<engine::TextLabel*> sheet_info_values;

    // Fills the screen with the card. Each run works on its own card to the end, so two runs
    // that overlap (a card opened while another is still loading) write in turn; the one
    // that ends last leaves its texts, m_scheda names the card started last.
    engine::Routine<> Init(SchedaPtr _scheda);
    // Hides the logo frame (the parent of imgLogo) for an empty path; otherwise shows it and,
    // with au_logo, loads the logo into it and waits.
    engine::Routine<> ProcessLogo(std::string path_logo);
    // Fetches the map picture of m_scheda into its map record (through the content cache).
    engine::Routine<> ProcessMap();

    // Contact lines 0..6, in the order of list_of_info_elements: whether a record of that kind
    // shows its line. -1 for a kind that has no line.
    static int line_for(const info& record);

    // --- taps; each acts on m_scheda and opens through the platform's URL opener ---
    // Every "luogo" link, in order.
    void OnBtn_LuogoClick();
    // "tel://" + the first "telefono" (false) or "cellulare" (true) link, unchanged.
    void OnBtn_TelefonoClick(bool cellulare);
    // The first link of that tipo, unchanged.
    void OnBtn_OpenLink(const std::string& tipo);
    // Opens the map view when the card's map record holds a picture; says on the feedback band
    // that the map is not available when it has none, why, and what to do.
    void OnBtn_ShowMappa();
    // DATA_PATH/idcomune/path_pdf with every space as "%20".
    void OnBtn_OpenPDF();
    // Closes the map view, and the card screen too for a card without gallery pictures.
    void OnBtn_BackFromMap();
    // Some run of Init has not ended: a picture of the card may still be on its way.
    bool opening() const { return m_runs > 0; }

private:
    engine::Routine<> ProcessMap(SchedaPtr card);
    static void fill_lines(const classScheda& card, std::vector<Panel*> lines, std::vector<engine::TextLabel*> values);
    int m_runs { 0 };
    // The map button was tapped while the map was on its way.
    bool m_map_wanted { false };
    // The card's map could not be had because the network is away (else the service failed it).
    bool m_map_offline { false };
    void show_map(const SchedaPtr& card);
};

}
