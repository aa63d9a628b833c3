// The language selector: the flag of the chosen language and a container of flag buttons, one
// per language of the languages document. Single instance.
#pragma once

#include "app/content/classLingue.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"

#include <string>
#include <vector>

namespace engine {
class ImageView;
}

namespace guida {

class zb_WebRequest;

class LingueMgr : public engine::Component {
public:
    using Panel = engine::Node;

    static inline LingueMgr* instance = nullptr;

    engine::Template prefabButtonLingua;
    Panel* pnlContainerButtons { nullptr };
    engine::ImageView* btnLingueSelection { nullptr };
    zb_WebRequest* zb_Web { nullptr };
    std::vector<classLingue> list_of_lingue;
    std::string local_data_path;

    ~LingueMgr() override;

    engine::Routine CreateLingue(std::string local_path);
    engine::Routine PrepareHomeLingue();
    void ChangeLingua(const std::string& _idLingua, engine::PicturePtr image);

protected:
    void on_create() override;
};

}
