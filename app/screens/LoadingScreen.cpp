/*
 * Builds the loading screen as a node tree in one pass and returns it to the caller, who then owns
 * it. While building, it stores raw pointers to the changing parts in the manager; here they only
 * get their starting state. Data also flows the other way: the retry button calls the manager, and
 * the progress bar's description reads the manager's progress value when asked. So the manager
 * must outlive the tree, and its pointers hold only as long as the tree does.
 */
#include "app/screens/LoadingScreen.h"

#include "app/access/AccessibleRole.h"
#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ScreenKit.h"
#include "app/shell/MANAGER.h"
#include "app/views/RotateUI.h"
#include "app/views/SpriteStretch.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/FocusScope.h"

#include <algorithm>

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

namespace {

// Shown when a first start finds neither the server nor a stored copy, which also means the
// interface texts never arrive: so the layout's own text must say it.
constexpr const char* NoConnectionText = "Nessuna connessione a Internet.\nRiprova più tardi.";

// Left to right in the icon row. The loop that builds the row counts to three by itself, so a
// change in length needs a change there too.
const Glyph StageIcons[] = { Glyph::Struttura, Glyph::Galleria, Glyph::Collegamenti };

}

std::unique_ptr<engine::Node> loading_screen(MANAGER& manager)
{
    auto screen = panel("pnlLOADING");
    screen->add_component<engine::FocusScope>();
    screen->add_component<SafeAreaFitter>();
    // Opaque and catching presses: nothing below may be tapped while loading.
    paint(*screen, palette::teal);

    Node& backdrop = child(*screen, "imgSfondo");
    fill_parent(backdrop);
    picture(backdrop, loading_backdrop()).set_preserve_aspect(false);
    // The fitter gives the node its 9:16 shape (216/384 = 0.5625) and lets it outgrow a parent of
    // another shape, so no edge stays bare. That is why the picture itself need not preserve its
    // aspect.
    backdrop.add_component<engine::AspectFitter>(engine::AspectMode::EnvelopeParent, 216.f / 384.f);
    backdrop.add_component<SpriteStretch>();

    Node& emblem = child(*screen, "imgStemma");
    pin(emblem, { 0.5f, 1 }, { 240, 280 }, { 0, -400 });
    picture(emblem, pictogram(Glyph::Stemma));

    Node& welcome = child(*screen, "txtBenvenuti");
    band_top(welcome, 720, 200, 60, 60);
    auto& welcome_text = caption(welcome, 23, "Benvenuti", { type::display, palette::white, TextAlign::Center, true, engine::Wrap::Words, TextFit::Shrink, 36 });
    readable(welcome, welcome_text, std::string(AccessibleRole::Heading));

    Node& spinner = child(*screen, "imgSpinner");
    pin(spinner, { 0.5f, 1 }, { 120, 120 }, { 0, -980 });
    // It turns about its pivot: the centre, at the same place on the screen.
    spinner.set_pivot({ 0.5f, 0.5f });
    // Pinned by its top edge at 980, the 120-high picture has its centre half its height lower, at
    // 1040. Without this shift the new pivot would lift it by 60.
    spinner.set_anchored_position({ 0, -980 - 60 });
    picture(spinner, spinner_picture());
    spinner.add_component<RotateUI>().step = true;

    Node& icons = child(*screen, "pnlLoadingIcons");
    pin(icons, { 0.5f, 1 }, { 520, 150 }, { 0, -1180 });
    for (int k = 0; k < 3; ++k) {
        Node& slot = child(icons, "slotLoadingIcon" + std::to_string(k));
        // k - 1 puts the slots at -180, 0 and 180: 140 wide with gaps of 40, they take 500 of the
        // row's 520.
        pin(slot, { 0.5f, 0.5f }, { 140, 140 }, { float(k - 1) * 180, 0 });
        paint(slot, rgb(255, 255, 255, 0.12f), 70).set_raycast_target(false);
        Node& icon = child(slot, "imgLoadingIcon" + std::to_string(k));
        pin(icon, { 0.5f, 0.5f }, { 84, 84 });
        // Appended in StageIcons order, so an index in the manager's list matches the stage.
        // Nothing clears the list here, so the screen is to be built once per manager.
        manager.imgLoadingIcon.push_back(&picture(icon, pictogram(StageIcons[k])));
    }

    Node& notice = child(*screen, "pnlLoadingNoInternet");
    pin(notice, { 0.5f, 1 }, { 920, 460 }, { 0, -1150 });
    paint(notice, palette::card, 36);
    glyph(notice, "imgIcona", Glyph::Offline, { 0.5f, 1 }, 100, palette::terracotta, { 0, -30 });
    Node& notice_text = child(notice, "txtNoInternet");
    // The insets run left, bottom, right, top: 164 clears the button, whose top is at 36 + 112 =
    // 148, and 140 clears the icon, which ends at 30 + 100 = 130.
    notice_text.stretch(40, 164, 40, 140);
    auto& notice_label = caption(notice_text, 11, NoConnectionText, { type::body, palette::ink, TextAlign::Center, true, engine::Wrap::Words, TextFit::Shrink, 24 });
    readable(notice_text, notice_label, std::string(AccessibleRole::Text));
    Node& retry = child(notice, "BtnRiprova");
    pin(retry, { 0.5f, 0 }, { 480, 112 }, { 0, 36 });
    paint(retry, palette::teal, 56);
    Node& retry_text = child(retry, "txtCaption");
    retry_text.stretch(24, 0, 24, 0);
    auto& retry_caption = caption(retry_text, app_texts::Retry,
        { type::body, palette::white, TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 28 });
    MANAGER* owner = &manager;
    button(retry, retry_caption, [owner] { owner->OnBtn_Riprova(); });
    // In the button's place while the start-up runs again; the spinner above turns meanwhile.
    Node& trying = child(notice, "txtTentativo");
    // Same anchor, height and offset as the button, so swapping the two moves nothing else.
    pin(trying, { 0.5f, 0 }, { 840, 112 }, { 0, 36 });
    auto& trying_label = caption(trying, app_texts::Trying,
        { type::body, palette::teal_dark, TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 28 });
    readable(trying, trying_label, std::string(AccessibleRole::Text));
    trying.set_shown(false);
    notice.set_shown(false);

    Node& progress = child(*screen, "pnlLoadingProgress");
    pin(progress, { 0.5f, 0 }, { 760, 130 }, { 0, 180 });
    Node& track = child(progress, "imgProgressTrack");
    band_top(track, 0, 22);
    // A dark track under a light fill: the bar's progress stands out at 4.7:1.
    paint(track, palette::teal_dark, 11).set_raycast_target(false);
    Node& bar = child(progress, "imgProgress");
    band_top(bar, 0, 22);
    auto& fill = paint(bar, rgb(234, 151, 62), 11);
    fill.set_raycast_target(false);
    fill.set_fill_amount(0);
    Node& text = child(progress, "lblProgress");
    band_top(text, 40, 70);
    auto& progress_label = label(text, "", { type::small, palette::white, TextAlign::Center, false, engine::Wrap::None, TextFit::OneLine, 22 });
    const MANAGER* progress_owner = &manager;
    describe(progress, std::string(AccessibleRole::ProgressBar), [progress_owner] {
        // Adding 0.5 before the cut to int rounds to the nearest percent: 0.476 gives 48.1 and so
        // 48. A value past the ends is held, 1.2 reading as 100.
        int percent = int(progress_owner->progressValue * 100.f + 0.5f);
        return app_text(app_texts::LoadingPercent, { std::to_string(std::clamp(percent, 0, 100)) });
    });

    // These addresses stay valid after the return: handing over the unique_ptr does not move the
    // nodes.
    manager.pnlLOADING = screen.get();
    manager.goSpinner = &spinner;
    manager.BtnRiprova = &retry;
    manager.goTentativo = &trying;
    manager.pnlLoadingIcons = &icons;
    manager.pnlLoadingNoInternet = &notice;
    manager.pnlLoadingProgress = &progress;
    manager.imgProgress = &fill;
    manager.lblProgress = &progress_label;
    return screen;
}

}
