#include "app/feedback/FeedbackBand.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"

namespace guida {

FeedbackBand::~FeedbackBand()
{
    if (instance == this)
        instance = nullptr;
}

void FeedbackBand::on_create()
{
    if (!instance)
        instance = this;
    node().set_shown(false);
}

void FeedbackBand::Show(std::string text)
{
    engine::log::info("AVVISO: " + text);
    // A screen reader reads the band as its text.
    node().set_label(text);
    if (txtMessaggio)
        txtMessaggio->set_text(std::move(text));
    // The frame that shows it counts as the first of the few seconds.
    engine::FrameLoop* loop = this->loop();
    m_hide_at = loop ? loop->time() + seconds_shown - loop->delta_time() : seconds_shown;
    node().set_shown(true);
}

void FeedbackBand::Hide() { node().set_shown(false); }

std::string FeedbackBand::Current() const
{
    return node().shown() && txtMessaggio ? txtMessaggio->text() : std::string();
}

void FeedbackBand::Tell(const std::string& text)
{
    if (instance)
        instance->Show(text);
    else
        engine::log::info("AVVISO: " + text);
}

void FeedbackBand::on_update()
{
    // By the loop's clock, so an idle loop sleeps until then.
    if (loop()->time() + 1e-9 >= m_hide_at)
        Hide();
    else
        loop()->request_frame_at(m_hide_at);
}

}
