#include "engine/media/PictureBudget.h"

#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/media/Picture.h"

#include <vector>

namespace engine {

// The loop's share in its budget. Pictures keep the budget itself alive after the loop has gone;
// it then decodes at once, as a budget of its own does.
struct PictureBudget::LoopBudget {
    std::shared_ptr<PictureBudget> budget;
    explicit LoopBudget(FrameLoop& loop) : budget(std::make_shared<PictureBudget>(&BackgroundWork::of(loop))) { }
    ~LoopBudget()
    {
        // Decodes in flight will not come back: their pictures may ask again, and decode at once.
        budget->m_work = nullptr;
        for (Picture* p : budget->m_order) {
            if (!p->m_decoding)
                continue;
            ++p->m_generation;
            p->m_decoding = false;
            p->m_pending_bytes = 0;
            --budget->m_in_flight;
            budget->recount(*p);
        }
    }
};

PictureBudget& PictureBudget::of(FrameLoop& loop) { return *loop.service<LoopBudget>().budget; }

PictureBudget::~PictureBudget()
{
    // Pictures hold their budget, so none is left here; this is for a budget a test let go early.
    for (Picture* p : m_order)
        p->m_tracked = false;
}

void PictureBudget::track(Picture& picture)
{
    m_sequence.check();
    picture.m_place = m_order.insert(m_order.end(), &picture);
    picture.m_tracked = true;
    picture.m_counted = 0;
    recount(picture);
}

void PictureBudget::untrack(Picture& picture)
{
    m_sequence.check();
    m_bytes -= picture.m_counted;
    if (picture.m_counted > 0)
        --m_resident;
    picture.m_counted = 0;
    m_order.erase(picture.m_place);
    picture.m_tracked = false;
}

void PictureBudget::recount(Picture& picture)
{
    m_sequence.check();
    const std::size_t now = picture.bitmap().rgba.size() + picture.m_pending_bytes;
    if (picture.m_counted > 0)
        --m_resident;
    if (now > 0)
        ++m_resident;
    m_bytes = m_bytes - picture.m_counted + now;
    picture.m_counted = now;
}

void PictureBudget::used(Picture& picture)
{
    m_sequence.check();
    m_order.splice(m_order.end(), m_order, picture.m_place);
}

void PictureBudget::enforce()
{
    m_sequence.check();
    if (m_bytes <= m_limit)
        return;
    std::vector<Picture*> victims;
    std::size_t bytes = m_bytes;
    for (Picture* p : m_order) {
        if (bytes <= m_limit)
            break;
        // On screen: shown in this frame or the one before.
        if (p->m_last_shown != 0 && p->m_last_shown + 1 >= m_frame)
            continue;
        if (p->m_counted == 0)
            continue;
        bytes -= p->m_counted;
        victims.push_back(p);
    }
    for (Picture* p : victims)
        if (p->release_pixels())
            ++m_released;
}

}
