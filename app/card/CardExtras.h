// What a card adds to its title when the content gives it: the date of the news or event, the
// opening hours ("Aperto ora · chiude alle 12:30", kept current while the card stays open, and
// the week's hours on request), "Indicazioni" to where it is, and on every card the star of the
// favourites and "Condividi". It follows the card the card screen shows (SchedaMgr::m_scheda);
// the screen layout binds the fields.
#pragma once

#include "app/content/classScheda.h"
#include "engine/core/Component.h"

#include <functional>
#include <string>

namespace engine {
class TextLabel;
class ImageView;
}

namespace guida {

class SchedaMgr;

class CardExtras : public engine::Component {
public:
    using Panel = engine::Node;

    SchedaMgr* card { nullptr };
    engine::TextLabel* txtData { nullptr };
    Panel* pnlOrari { nullptr };
    engine::TextLabel* txtStatoOrari { nullptr };
    Panel* BtnSettimana { nullptr };
    engine::TextLabel* txtSettimana { nullptr };
    Panel* BtnIndicazioni { nullptr };
    // The map view's own "Indicazioni".
    Panel* BtnIndicazioniMappa { nullptr };
    engine::TextLabel* txtPreferito { nullptr };
    // Told after the star changed (the favourites list under the card follows it).
    std::function<void()> onFavouritesChanged;
    // The same extras elsewhere for the same card (the map's sheet): a star changed here shows there.
    CardExtras* twin { nullptr };
    Panel* imgStella { nullptr };
    Panel* imgStellaVuota { nullptr };

    // The card's hours now, as shown: "" without hours.
    const std::string& StatusText() const { return m_status; }
    bool WeekShown() const { return m_week_shown; }
    bool Starred() const { return m_starred; }
    // Whether what is shown is about the card the card screen holds (it follows a frame later).
    bool ShowsCard() const;

    // Opens directions to the card's place through the URL opener.
    void OnBtn_Indicazioni();
    void OnBtn_Preferito();
    // Copies the link that opens the guide at this card, and says so on the band.
    void OnBtn_Condividi();
    void OnBtn_Settimana();

protected:
    void on_update() override;

private:
    void refresh(const SchedaPtr& shown);
    void place_map_button();

    SchedaPtr m_shown;
    std::string m_language;
    long m_minute { -1 };
    std::string m_status;
    bool m_week_shown { false };
    bool m_starred { false };
};

}
