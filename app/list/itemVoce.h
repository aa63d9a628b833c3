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
class FitToText;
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
    // Search results only: the words around the match, shown under the caption (txtEstratto).
    std::string snippet;
    // Bound by the list screen: where the chosen language is read, and what a tap opens through.
    const GuideContent* guide { nullptr };
    Navigator* navigator { nullptr };

    // A row that opens a card: a chevron, and under the name a second line (its texts by
    // language, as categoria). The row grows by `DetailHeight` to hold it.
    engine::TextLabel* txtDettaglio { nullptr };
    engine::Node* imgChevron { nullptr };
    engine::FitToText* fitRow { nullptr };
    // The caption's insets in its row without a second line.
    struct Insets {
        float left { 0 }, bottom { 0 }, right { 0 }, top { 0 };
    } captionInsets;
    std::vector<std::string> dettaglio;
    static constexpr float DetailHeight = 58;
    // Search results only: the snippet's label, in its own smaller style, two lines high.
    engine::TextLabel* txtEstratto { nullptr };
    static constexpr float SnippetHeight = 108;

    void SetDati(engine::PicturePtr m_imgIcona, const std::vector<std::string>* m_categoria, ResourceList m_res);
    void SetDettaglio(std::vector<std::string> texts);
    void OnBtn_ShowContent();
    // The caption in the language `idLingua`, and the snippet under it when there is one. The
    // list screen calls it for every entry when the language or the entries change (the label
    // itself skips an unchanged text).
    void ShowCaption(const std::string& idLingua);

private:
    // The caption over the snippet over the second line, each shown or not; the row grows to
    // hold them, with the text size.
    void Arrange();
};

}
