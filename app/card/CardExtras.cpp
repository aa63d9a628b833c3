/*
 * Fills the extra rows of a card and answers their buttons, with on_update as the driver. Each
 * frame it compares the card screen's current card, the minute and the language with those of the
 * last refresh, and redraws the rows when one differs. The button handlers work on m_shown, the
 * card last drawn, and those that change state call refresh themselves. A changed star is also
 * passed to the twin and to onFavouritesChanged.
 */
#include "app/card/CardExtras.h"

#include "app/languages/HoursText.h"
#include "app/card/SchedaMgr.h"
#include "app/content/Directions.h"
#include "app/content/LanguageText.h"
#include "app/content/ShareLink.h"
#include "app/favourites/Favourites.h"
#include "app/feedback/FeedbackBand.h"
#include "app/feedback/LinkOpener.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "app/guide/LocalClock.h"
#include "app/guide/SETTINGS.h"
#include "app/languages/AppTexts.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/platform/Clipboard.h"
#include "engine/platform/ShareSheet.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

namespace guida {

namespace {

// Channels are 0 to 255 values scaled to the 0 to 1 range: 46 becomes about 0.18.
constexpr engine::Color OpenColour { 46 / 255.f, 125 / 255.f, 50 / 255.f, 1 };
constexpr engine::Color ClosedColour { 183 / 255.f, 28 / 255.f, 28 / 255.f, 1 };
// Between the map's "Indicazioni" and the foot of the view or the sheet's handle.
constexpr float MapButtonMargin = 48;
constexpr engine::Color AsWrittenColour { 43 / 255.f, 43 / 255.f, 43 / 255.f, 1 };

void show(engine::Node* node, bool on)
{
    if (node)
        node->set_shown(on);
}

}

bool CardExtras::ShowsCard() const { return card && card->m_scheda == m_shown; }

void CardExtras::on_update()
{
    const SchedaPtr shown = card ? card->m_scheda : nullptr;
    const LocalMoment now = LocalClock::now();
    const GuideContent* guide = GuideContent::installed();
    // Both language settings go into one key, so a change in either redraws the texts.
    const std::string language = (guide ? guide->idLingua : std::string()) + "|" + engine::TextSettings::of(node()).language();
    // A new card starts with its week folded and its star read from the preferences; after that
    // only the star button changes m_starred, here or through the twin.
    if (shown != m_shown) {
        m_week_shown = false;
        m_starred = shown && Favourites(*platform().prefs).contains(shown->local_folder_path);
    }
    // Runs before the early return because the sheet can appear or change size while card, minute
    // and language stay the same.
    place_map_button();
    // The first update always passes this test: the key contains "|" while m_language starts
    // empty.
    if (shown == m_shown && now.minutes() == m_minute && language == m_language)
        return;
    m_shown = shown;
    m_minute = now.minutes();
    m_language = language;
    refresh(shown);
}

void CardExtras::refresh(const SchedaPtr& shown)
{
    const LocalFormat format(engine::TextSettings::of(node()).language());
    const LocalMoment now = LocalClock::now();
    const PublicHolidays holidays(SETTINGS::patronDay);

    const bool dated = shown && shown->data;
    if (txtData && dated)
        txtData->set_text(date_text(*shown->data, format, DateLength::Long));
    show(txtData ? &txtData->node() : nullptr, dated);

    // Cleared first, so a card without hours does not keep the status of the one before.
    m_status.clear();
    const bool hours = shown && !shown->orari.empty();
    if (hours && shown->orari_letti) {
        auto status = shown->orari_letti->status_at(now, holidays);
        m_status = status_text(status, now, format);
        if (txtStatoOrari) {
            txtStatoOrari->set_text(m_status);
            txtStatoOrari->set_color(status.open ? OpenColour : ClosedColour);
        }
        if (txtSettimana)
            txtSettimana->set_text(week_text(*shown->orari_letti, now.date, holidays, format));
    } else if (hours) {
        // Hours the app cannot read are shown as the municipality wrote them.
        m_status = shown->orari;
        if (txtStatoOrari) {
            txtStatoOrari->set_text(m_status);
            txtStatoOrari->set_color(AsWrittenColour);
        }
    }
    show(pnlOrari, hours);
    // Hours kept as written have no parsed week to unfold, so both the button and the week text
    // need orari_letti.
    show(BtnSettimana, hours && shown->orari_letti);
    show(txtSettimana ? &txtSettimana->node() : nullptr, hours && shown->orari_letti && m_week_shown);

    const bool place = shown && shown->posizione;
    show(BtnIndicazioni, place);
    show(BtnIndicazioniMappa, place);

    if (txtPreferito)
        txtPreferito->set_text(app_text(m_starred ? app_texts::InFavourites : app_texts::AddFavourite));
    show(imgStella, m_starred);
    show(imgStellaVuota, !m_starred);
}

void CardExtras::place_map_button()
{
    // Over the sheet's closed handle when the map carries the card's text, else at the foot.
    if (!BtnIndicazioniMappa || !card)
        return;
    // A hidden sheet counts as height 0. With a sheet 120 high the button sits at 120 + 48 = 168,
    // without one at 48.
    const float sheet = card->pnlSheet && card->pnlSheet->shown() ? card->pnlSheet->size().y : 0;
    const engine::Vec2 at { 0, sheet + MapButtonMargin };
    if (BtnIndicazioniMappa->anchored_position() != at)
        BtnIndicazioniMappa->set_anchored_position(at);
}

void CardExtras::OnBtn_Indicazioni()
{
    if (!m_shown || !m_shown->posizione)
        return;
    open_link(directions_address(*m_shown->posizione, platform().maps));
}

void CardExtras::OnBtn_Preferito()
{
    if (!m_shown || !platform().prefs)
        return;
    Favourites favourites(*platform().prefs);
    favourites.toggle(m_shown->local_folder_path);
    // Read back after the toggle, so the star shows what the favourites hold, not an assumed flip.
    m_starred = favourites.contains(m_shown->local_folder_path);
    refresh(m_shown);
    // The twin's own on_update would see no change in card, minute or language, so it is redrawn
    // from here. A twin showing another card is left alone.
    if (twin && twin->m_shown == m_shown) {
        twin->m_starred = m_starred;
        twin->refresh(m_shown);
    }
    if (onFavouritesChanged)
        onFavouritesChanged();
}

void CardExtras::OnBtn_Condividi()
{
    if (!m_shown)
        return;
    const std::string link = share_link(SETTINGS::SERVICE_URL, m_shown->local_folder_path);
    // The system's share sheet comes first; the clipboard is used only where there is none.
    if (engine::ShareSheet* sheet = platform().share_sheet) {
        const GuideContent* guide = GuideContent::installed();
        sheet->share(text_for_language(m_shown->titolo, guide ? guide->idLingua : std::string()), link);
        return;
    }
    engine::Clipboard* clipboard = platform().clipboard;
    if (!clipboard) {
        engine::log::error("link non copiato (nessun appunti): " + link);
        FeedbackBand::Tell(app_text(app_texts::LinkNotCopied));
        return;
    }
    // The callback holds its own copy of the link and no pointer to this component, so it does not
    // depend on either outliving the call.
    clipboard->copy(link, [link](bool copied) {
        if (!copied)
            engine::log::error("link non copiato: " + link);
        FeedbackBand::Tell(app_text(copied ? app_texts::LinkCopied : app_texts::LinkNotCopied));
    });
}

void CardExtras::OnBtn_Settimana()
{
    m_week_shown = !m_week_shown;
    refresh(m_shown);
}

}
