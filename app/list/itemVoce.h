// One entry of the list screen: its icon, its caption in the chosen language, and what a tap
// on it shows (a list, or a list holding just its card).
#pragma once

#include "app/content/classResources.h"
#include "app/content/classScheda.h"
#include "engine/core/Component.h"
#include "engine/media/Picture.h"

#include <string>
#include <vector>

namespace engine {
class ImageView;
class TextLabel;
}

namespace guida {

class GuideContent;
class Navigator;

class itemVoce : public engine::Component {
public:
    engine::ImageView* imgIcona { nullptr };
    engine::TextLabel* txtCategoria { nullptr };
    engine::Node* imgCategoria { nullptr };
    SchedaPtr m_scheda;
    itemVoce* m_subItemsVoci { nullptr };
    ResourceList m_resources;
    std::vector<std::string> categoria;
    // Search results only: the flag (or, without one, the tag in txtLingua) of the language a
    // result was found in when that is not the chosen one.
    engine::ImageView* imgLingua { nullptr };
    engine::TextLabel* txtLingua { nullptr };
    // Under the caption and the second line, for a card with a date or opening hours:
    // "24/12/2026 · ● Aperto". The row makes room for it only while it has something to say.
    engine::TextLabel* txtData { nullptr };
    // Search results only: the words around the match, shown in txtEstratto under the lines
    // of the caption, smaller than the name.
    std::string snippet;
    engine::TextLabel* txtEstratto { nullptr };
    // Bound by the list screen: where the chosen language is read, and what a tap opens through.
    const GuideContent* guide { nullptr };
    Navigator* navigator { nullptr };

    // A row that opens a card: a chevron, and under the name a second line (its texts by
    // language, as categoria); the row grows to hold it.
    engine::TextLabel* txtDettaglio { nullptr };
    engine::Node* imgChevron { nullptr };
    std::vector<std::string> dettaglio;

    void SetDati(engine::PicturePtr m_imgIcona, const std::vector<std::string>* m_categoria, ResourceList m_res);
    void SetDettaglio(std::vector<std::string> texts);
    void OnBtn_ShowContent();
    // The caption in the language `idLingua`, and the snippet under it when there is one. The
    // list screen calls it for every entry when the language or the entries change (the label
    // itself skips an unchanged text).
    void ShowCaption(const std::string& idLingua);
    // The line under the caption (the card's date, its open mark) as it is now; "" for none.
    // `spoken`: as the screen reader says it, in plain words.
    std::string SubLine(bool spoken = false) const;
    // Shows it, or hides it. The list screen calls it with ShowCaption, and each minute.
    void ShowSubLine();
};

}
