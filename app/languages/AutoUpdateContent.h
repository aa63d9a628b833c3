// A caption or picture that keeps itself up to date. In text mode it shows interface text
// number idContent (from 1) in the chosen language, redrawing once whenever MANAGER::idLingua
// changes; in image mode it shows a picture of the municipality's data folder fetched through
// the content cache, at creation when contentUrl is set or when a caller runs ScaricaContenuto.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/AspectFitter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class ImageView;
class TextLabel;
}

namespace guida {

class zb_WebRequest;

class AutoUpdateContent : public engine::Component {
public:
    enum class Type { text = 0, image = 1 };

    Type tipo { Type::text };
    std::string idContent;
    engine::TextLabel* txtTesto { nullptr };
    std::string savedIdLingua { "-1" };
    bool done { false };
    std::string contentUrl;
    engine::AspectMode m_aspetMode { engine::AspectMode::None };
    engine::ImageView* m_image { nullptr };
    engine::AspectFitter* m_aspect { nullptr };
    zb_WebRequest* zb_Web { nullptr };

    ~AutoUpdateContent() override;

    // Fetches folder/name (_contentUrl split at its last "/") below the municipality's folder
    // and shows it with the AspectFitter's ratio and mode set. A node named with "imgLogo" uses
    // the logo timestamp stored by the structure stage; one named with "LogoScheda" hides its
    // parent when no picture comes. Safe to await from another component's routine.
    engine::Routine<> ScaricaContenuto(std::string _contentUrl, engine::AspectMode m_aspectMode);

    // The text a label shows for one interface entry: text L-1 for language L (text 0 when L
    // is outside the list), the first text instead when that one is empty, with the sequences
    // backslash-n and backslash-t turned into a line break and a tab.
    static std::string TextFor(const std::vector<std::optional<std::string>>& testo, const std::string& idLingua);

protected:
    void on_create() override;
    void on_update() override;

private:
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
