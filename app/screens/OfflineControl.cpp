/*
 * Adds to the home screen a chip that drives the offline download and, under it, a band with
 * status text, a progress bar and a retry button. Presses are passed to the download object, which
 * receives raw pointers to the parts that change. The home node owns all the nodes, so those
 * pointers last only as long as it does, and the download object must outlive the buttons that
 * call it.
 */
#include "app/screens/OfflineControl.h"

#include "app/languages/AppTexts.h"
#include "app/offline/OfflineDownload.h"
#include "app/screens/Pictograms.h"
#include "app/screens/ScreenKit.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

// gallery_top is the slideshow's distance from the top of home. With 400, the chip runs from 424
// to 520 and the band starts at 536.
void offline_control(Node& home, OfflineDownload& download, float gallery_top)
{
    OfflineDownload* self = &download;

    // A solid chip over the slideshow's top-left corner, readable over any photo.
    Node& chip = child(home, "BtnOffline");
    pin(chip, { 0, 1 }, { 420, 96 }, { 24, -(gallery_top + 24) });
    paint(chip, palette::teal, 48);
    Node& download_icon = glyph(chip, "imgIcona", Glyph::Scarica, { 0, 0.5f }, 48, palette::white, { 28, 0 });
    // Both icons share one spot, so just one is meant to be shown at a time; the download icon is
    // the one at the start.
    Node& stop_icon = glyph(chip, "imgIconaFerma", Glyph::Ferma, { 0, 0.5f }, 48, palette::white, { 28, 0 });
    stop_icon.set_shown(false);
    Node& text = child(chip, "txtBtnOffline");
    text.stretch(92, 4, 24, 4);
    auto& cap = caption(text, app_texts::OfflineButton, { type::small, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    button(chip, cap, [self] { self->OnBtn_Offline(); });

    // Below the chip, over the photo, while there is something to say; a tap puts it away.
    Node& band = child(home, "pnlOffline");
    band.set_anchors({ 0, 1 }, { 1, 1 });
    band.set_pivot({ 0.5f, 1 });
    band.set_size_delta({ -48, 170 });
    // 136 is the chip's offset of 24, its height of 96 and a gap of 16; a taller chip needs a
    // larger value.
    band.set_anchored_position({ 0, -(gallery_top + 136) });
    paint(band, palette::card, 28);
    Node& status = child(band, "txtOffline");
    // The right inset of 250 clears the retry button, which takes 24 + 210 = 234, and the bottom
    // one of 54 clears the bar, whose top is at 24 + 18 = 42.
    status.stretch(30, 54, 250, 14);
    auto& status_label = label(status, "", { type::small, palette::ink, TextAlign::Left, false, engine::Wrap::Words, TextFit::Shrink, 22 });

    Node& track = child(band, "pnlProgressoOffline");
    track.set_anchors({ 0, 0 }, { 1, 0 });
    track.set_pivot({ 0.5f, 0 });
    track.set_size_delta({ -60, 18 });
    track.set_anchored_position({ 0, 24 });
    paint(track, palette::teal_light, 9).set_raycast_target(false);
    Node& bar = child(track, "imgProgressoOffline");
    fill_parent(bar);
    auto& fill = paint(bar, palette::teal, 9);
    fill.set_raycast_target(false);
    fill.set_fill_amount(0);

    Node& retry = child(band, "BtnRiprovaOffline");
    pin(retry, { 1, 0.5f }, { 210, 96 }, { -24, 0 });
    paint(retry, palette::teal, 30);
    Node& retry_text = child(retry, "txtRiprova");
    fill_parent(retry_text, 6);
    auto& retry_caption = caption(retry_text, app_texts::Retry, { type::small, palette::white, TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 24 });
    button(retry, retry_caption, [self] { self->OnBtn_Riprova(); });
    retry.set_shown(false);
    // The whole band is the button that closes it. The bar and its fill do not catch presses, so a
    // tap on them counts as one on the band.
    button(band, status_label, [self] { self->OnBtn_ClosePanel(); });
    band.set_shown(false);

    download.pnlOffline = &band;
    download.txtOffline = &status_label;
    download.txtBtnOffline = &cap;
    download.pnlProgressoOffline = &track;
    download.imgProgressoOffline = &fill;
    download.BtnRiprovaOffline = &retry;
    download.imgScaricaOffline = &download_icon;
    download.imgFermaOffline = &stop_icon;
}

}
