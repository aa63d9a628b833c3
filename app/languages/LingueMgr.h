// The language selector: the flag of the chosen language and a container of flag buttons, one
// per language of the languages document. Single instance; the languages stage fills its list
// and runs CreateLingue, the flag buttons (itemLingua) call ChangeLingua.
#pragma once

#include "app/content/classLingue.h"
#include "app/network/PicturePipeline.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class ImageView;
}

namespace guida {

class GuideContent;
class zb_WebRequest;

class LingueMgr : public engine::Component {
public:
    using Panel = engine::Node;

    static inline LingueMgr* instance = nullptr;

    engine::Template prefabButtonLingua;
    Panel* pnlContainerButtons { nullptr };
    engine::ImageView* btnLingueSelection { nullptr };
    zb_WebRequest* zb_Web { nullptr };
    // Where the chosen language is set; bound by the home screen (one built alone, in a test,
    // sets the installed guide's).
    GuideContent* guide { nullptr };
    std::vector<classLingue> list_of_lingue;
    std::string local_data_path;

    ~LingueMgr() override;

    // Loads every flag into local_path (cache first, then the server), then rebuilds the flag
    // buttons in list order; with at least one button the guide's idLingua becomes the start
    // language (StartLanguage) and the selector shows its flag. Safe to await from another component's routine.
    engine::Routine<> CreateLingue(std::string local_path);
    // Gives each language its flag, one after the other: the stored PNG local_data_path +
    // lingua + ".png" when it decodes, else DATA_PATH + "/lingue/" + lingua + ".png", stored
    // as PNG. A lingua that would leave the folder gets no flag and touches no file.
    engine::Routine<> PrepareHomeLingue();
    // The flags of `lingue` that PrepareHomeLingue would download into local_path, each decoded
    // for the selector as it arrives: asked for as soon as the list is known.
    std::vector<PictureFetch> FlagsToFetch(const std::vector<classLingue>& lingue, const std::string& local_path) const;
    // Shows `image` in the selector, makes `_idLingua` the chosen language and keeps the choice.
    void ChangeLingua(const std::string& _idLingua, engine::PicturePtr image);

    // The language a start chooses: the stored choice (a language's name, as the preference
    // LanguagePreference keeps it) when the list still has it, else the one whose tag is the
    // system's, else "1".
    static std::string StartLanguage(const std::vector<classLingue>& lingue, const std::string& stored, const std::string& system);
    static constexpr const char* LanguagePreference = "Lingua";

    // Whether a language name can name a file inside the flag folder: not empty, not "..",
    // no "/" or "\\" (so never absolute), no NUL.
    static bool IsSafeFlagName(const std::string& lingua);

protected:
    void on_create() override;

private:
    // Cleared when the selector goes; routines awaited by other components check it after
    // every wait before they touch the selector again.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    GuideContent* chosen_in() const;
    engine::DecodeTarget flag_target() const;
};

}
