/*
 * Builds the band inside a panel fitted to the safe area, then connects FeedbackBand to the label
 * it writes and the tap to its Hide().
 */
#include "app/screens/FeedbackBandView.h"

#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ScreenKit.h"
#include "app/feedback/FeedbackBand.h"

namespace guida::screens {

std::unique_ptr<engine::Node> feedback_band()
{
    auto area = panel("pnlAvvisi");
    fill_parent(*area);
    area->add_component<SafeAreaFitter>();

    engine::Node& band = child(*area, "pnlAvviso");
    band.set_anchors({ 0, 0 }, { 1, 0 });
    band.set_pivot({ 0.5f, 0 });
    // Anchored across the full width, so -96 leaves 48 units free on either side.
    band.set_size_delta({ -96, 150 });
    band.set_anchored_position({ 0, 72 });
    paint(band, rgb(33, 33, 33, 0.94f), 36);
    engine::Node& text = child(band, "txtAvviso");
    text.stretch(40, 12, 40, 12);
    auto& message = label(text, "", { type::body, palette::white, engine::TextAlign::Center, false });
    // Text that looks like markup is shown as it is written.
    message.set_rich_text(false);
    auto& feedback = band.add_component<FeedbackBand>();
    feedback.txtMessaggio = &message;
    FeedbackBand* self = &feedback;
    button(band, "Avviso", [self] { self->Hide(); });
    return area;
}

}
