/*
 * Keeps a label on the chosen language and loads pictures through the web service. Labels are
 * polled every frame: on_update compares the guide's language with the one last drawn and asks
 * TextFor for the new text. Pictures go through ScaricaContenuto, a routine that waits for a
 * download and then sets the picture and its proportions. The routine may resume after the
 * component is destroyed, so both share a flag that the destructor clears.
 */
#include "app/languages/AutoUpdateContent.h"

#include "app/content/LanguageText.h"
#include "app/languages/InterfaceMgr.h"
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "app/guide/SETTINGS.h"
#include "app/views/PictureFrames.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

namespace guida {

// A suspended ScaricaContenuto holds its own reference to this flag and reads it on resuming.
AutoUpdateContent::~AutoUpdateContent() { *m_alive = false; }

void AutoUpdateContent::on_create()
{
    txtTesto = node().get_component<engine::TextLabel>();
    m_image = node().get_component<engine::ImageView>();
    m_aspect = node().get_component<engine::AspectFitter>();
    // A service bound beforehand is kept. If the lookup finds none either, zb_Web stays null and
    // ScaricaContenuto logs an error instead of downloading.
    if (!zb_Web && loop())
        if (auto* manager = loop()->find_node("[ MANAGER ]"))
            zb_Web = manager->get_component<zb_WebRequest>();
    // The address must be set before creation to be fetched here; a later change starts nothing by
    // itself.
    if (m_image && !contentUrl.empty())
        start(ScaricaContenuto(contentUrl, m_aspetMode), "AutoUpdateContent.ScaricaContenuto");
}

std::string AutoUpdateContent::TextFor(const std::vector<std::optional<std::string>>& testo, const std::string& idLingua)
{
    std::vector<std::string> texts;
    texts.reserve(testo.size());
    // Absent texts become empty ones rather than being skipped, so that each keeps the position
    // that stands for its language.
    for (const auto& t : testo)
        texts.push_back(t.value_or(""));
    std::string chosen = text_for_language(texts, idLingua);
    if (chosen.empty() && !texts.empty())
        chosen = texts[0];
    // The document holds a backslash followed by a letter, two characters, hence the doubled
    // backslash in the search strings.
    return engine::text::replace_all(engine::text::replace_all(chosen, "\\n", "\n"), "\\t", "\t");
}

void AutoUpdateContent::on_update()
{
    // Made by the screens' helpers everywhere, and by tests on their own: it reads the installed
    // guide rather than one bound to it.
    const GuideContent* manager = GuideContent::installed();
    if (!manager || manager->idLingua.empty())
        return;
    const std::string& idLingua = manager->idLingua;
    // A new language makes the label due again. Otherwise a label already drawn stops here, so
    // most of its frames cost one comparison.
    if (savedIdLingua != idLingua)
        done = false;
    else if (done)
        return;
    if (tipo != Type::text || !txtTesto)
        return;
    // A position that is not a number, or below 1, names no entry: the label keeps its text.
    auto n = engine::text::parse_int(idContent);
    const std::vector<classTextUI>* interface_texts = manager->interface_texts();
    // Returning without setting done means that the label tries again on the next frame, until the
    // texts have arrived.
    if (!n || *n < 1 || !interface_texts)
        return;
    const auto& texts = *interface_texts;
    if (texts.size() < std::size_t(*n))
        return;
    txtTesto->set_text(TextFor(texts[std::size_t(*n) - 1].testo, idLingua));
    savedIdLingua = idLingua;
    done = true;
}

// Takes its parameters by value, since they must outlive the suspension at co_await.
engine::Routine<> AutoUpdateContent::ScaricaContenuto(std::string _contentUrl, engine::AspectMode m_aspectMode)
{
    // Copied before the first suspension: afterwards m_alive itself may be gone with the
    // component.
    auto alive = m_alive;
    const std::string node_name = node().name();

    // Folder and file name; a path without a folder or without a name names no picture.
    const auto slash = _contentUrl.rfind('/');
    // "loghi/a.png" splits into "loghi" and "a.png"; "a.png" and "loghi/" are both refused.
    const bool named = slash != std::string::npos && slash + 1 < _contentUrl.size();
    std::string folder = named ? _contentUrl.substr(0, slash) : std::string();
    std::string file_name = named ? _contentUrl.substr(slash + 1) : std::string();
    if (!named)
        engine::log::error("AutoUpdateContent: percorso senza cartella o senza file: \"" + _contentUrl + "\" (" + node_name + ")");

    std::string timestamp = "0";
    bool clear_folder = false;
    if (named && engine::text::contains(node_name, "imgLogo")) {
        const std::string key = SETTINGS::idcomune + "_Logo";
        std::string stored = platform().prefs ? platform().prefs->get_string(key).value_or("") : std::string();
        engine::log::info("LEGGO DAL SALVATAGGIO " + key + " il valore " + stored);
        // The timestamp is what stands before the first bar: "120|x" gives "120". Without a bar it
        // stays "0" and the download is asked to clear the folder.
        if (engine::text::contains(stored, "|")) {
            timestamp = stored.substr(0, stored.find('|'));
        } else {
            engine::log::info("[ ERRORE ] LOGO NON E' ANCORA STATO SCARICATO");
            clear_folder = true;
        }
    }

    // A fitted picture may take its parent's whole frame; otherwise it is shown in its own node.
    engine::DecodeTarget target;
    if (m_image)
        target = picture_frames::frame_of(m_aspect && node().parent() ? *node().parent() : node());

    // The holder is shared with the callback, so the callback can still write to it if this
    // routine has ended first.
    auto picture = std::make_shared<engine::PicturePtr>();
    if (named && zb_Web) {
        engine::RoutineHandle download = start(zb_Web->ScaricaCaricaContenuto(folder, timestamp, file_name,
                                                   [picture](engine::PicturePtr p) { *picture = std::move(p); }, clear_folder, target),
            "zb_WebRequest.ScaricaCaricaContenuto");
        co_await download;
        // From here on the code uses members and node(), so a destroyed component must leave now.
        if (!*alive)
            co_return;
    } else if (named) {
        engine::log::error("AutoUpdateContent: nessun servizio web per " + _contentUrl + " (" + node_name + ")");
    }

    // Null when the path named no picture, no service was found or the download delivered nothing.
    if (*picture) {
        if (m_aspect) {
            // A height of zero would make the division meaningless; the fitter then keeps its
            // earlier ratio.
            if ((*picture)->height() > 0)
                m_aspect->set_ratio((*picture)->width() / (*picture)->height());
            m_aspect->set_mode(m_aspectMode);
        }
        if (m_image)
            m_image->set_picture(*picture);
    } else if (engine::text::contains(node_name, "LogoScheda") && node().parent()) {
        // An empty logo frame is worse than none.
        node().parent()->set_shown(false);
    }
}

}
