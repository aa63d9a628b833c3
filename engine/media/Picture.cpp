/*
 * Keeps a picture's file size fixed while its pixels come and go. A frame that shows a picture
 * marks it used in its budget and, when the pixels held are too few, starts a decode; the result
 * returns through one function that checks its generation, swaps the pixels and lets the budget
 * enforce its limit. Pixels given up take the same swap, so every change gets a new serial. The
 * in-flight count is shared with the budget and must drop once for each decode started.
 */
#include "engine/media/Picture.h"

#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/media/PictureBudget.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {

// Serials stay unique across loops on other threads. Zero is never handed out, so a renderer can
// use it for "nothing uploaded yet".
std::atomic<std::uint64_t> g_next_serial { 1 };

// Relaxed order is enough: only the number must be unique, and no other data is published through
// it.
std::uint64_t next_serial() { return g_next_serial.fetch_add(1, std::memory_order_relaxed); }

// Below this the pixels shown are near enough to the pixels held; a frame that wobbles by a
// pixel must not decode again.
constexpr double redecode_margin = 1.1;

}

PicturePtr Picture::from_bitmap(Bitmap bitmap, std::string source)
{
    // Read before the call, because the move in its argument list may empty the bitmap first.
    const int width = bitmap.width, height = bitmap.height;
    return from_decoded(width, height, std::move(bitmap), {}, {}, std::move(source));
}

PicturePtr Picture::from_decoded(int width, int height, Bitmap pixels, DecodeTarget target, Decoder reload, std::string source)
{
    auto picture = std::make_shared<Picture>();
    picture->m_rect = { 0, 0, float(width), float(height) };
    picture->m_pivot = { 0.5f, 0.5f };
    picture->m_pixels_per_unit = 100;
    picture->m_bitmap = std::move(pixels);
    picture->m_target = target;
    picture->m_source = std::move(source);
    picture->m_serial = next_serial();
    picture->set_reload(std::move(reload));
    return picture;
}

Picture::~Picture()
{
    // The arriving result can no longer lock this picture, so its place in the count is given back
    // here.
    if (m_decoding && m_budget)
        --m_budget->m_in_flight;
    if (m_tracked)
        m_budget->untrack(*this);
}

void Picture::join(PictureBudget& budget)
{
    if (m_budget)
        return;
    m_budget = budget.shared_from_this();
    // Without a decoder the budget is only remembered; set_reload starts the tracking if one comes
    // later.
    if (m_reload) {
        m_budget->track(*this);
        m_budget->enforce();
    }
}

void Picture::set_reload(Decoder reload)
{
    m_reload = std::move(reload);
    if (!m_budget)
        return;
    if (m_reload && !m_tracked) {
        m_budget->track(*this);
        m_budget->enforce();
    } else if (!m_reload && m_tracked) {
        m_budget->untrack(*this);
    }
}

std::uint64_t Picture::latest_serial() { return g_next_serial.load(std::memory_order_relaxed); }

void Picture::replace_pixels(Bitmap bitmap)
{
    m_bitmap = std::move(bitmap);
    m_serial = next_serial();
    if (m_tracked)
        m_budget->recount(*this);
}

bool Picture::release_pixels()
{
    // A decode on its way counts as something to give up, even with no pixels held.
    if (!m_reload || (m_bitmap.empty() && !m_decoding))
        return false;
    if (m_decoding) {
        // What is on its way is no longer wanted.
        ++m_generation;
        m_decoding = false;
        m_pending_bytes = 0;
        --m_budget->m_in_flight;
    }
    replace_pixels(Bitmap());
    return true;
}

void Picture::show_at(float width, float height, PictureBudget& budget)
{
    join(budget);
    show_at(width, height);
}

void Picture::show_at(float width, float height)
{
    if (m_budget) {
        m_last_shown = m_budget->frame();
        if (m_tracked)
            m_budget->used(*this);
    }
    // Written as a negation so that NaN is turned away too.
    if (!m_reload || !(width > 0) || !(height > 0))
        return;
    DecodeTarget wanted { int(std::ceil(width)), int(std::ceil(height)), m_target.max_side };
    const image::Size need = image::decoded_size(int(m_rect.width), int(m_rect.height), wanted);
    // With 300 x 300 held, a need of 330 keeps the pixels and 340 decodes. The need never exceeds
    // the file's size, so a frame larger than the file settles once all its pixels are held.
    if (!m_bitmap.empty() && need.width <= m_bitmap.width * redecode_margin && need.height <= m_bitmap.height * redecode_margin)
        return;
    // Never below what was asked before: a picture shown in two frames covers both.
    DecodeTarget target = wanted;
    // After 400 x 100, a frame of 200 x 300 asks for 400 x 300.
    if (m_target.width > 0 || m_target.height > 0) {
        target.width = std::max(target.width, m_target.width);
        target.height = std::max(target.height, m_target.height);
    }
    BackgroundWork* work = m_budget ? m_budget->work() : nullptr;
    std::weak_ptr<Picture> self = weak_from_this();
    // With no worker, or no shared_ptr owner to hold weakly, the decode runs here and blocks the
    // frame.
    if (!work || self.expired()) {
        decoded(m_generation, target, m_reload(target));
        return;
    }
    if (m_decoding) {
        // One at a time; a frame that still wants more asks again once this one is back.
        return;
    }
    m_decoding = true;
    ++m_budget->m_in_flight;
    const image::Size coming = image::decoded_size(int(m_rect.width), int(m_rect.height), target);
    // Four bytes a pixel: 1000 x 500 reserves 2,000,000 bytes before the decode lands.
    m_pending_bytes = std::size_t(coming.width) * std::size_t(coming.height) * 4;
    if (m_tracked)
        m_budget->recount(*this);
    const std::uint64_t generation = m_generation;
    std::function<Result<Bitmap>()> decode = [reload = m_reload, target] { return reload(target); };
    // Holds the picture weakly, so a slow decode doesn't keep it alive.
    std::function<void(Result<Bitmap>)> arrive = [self, generation, target](Result<Bitmap> result) {
        if (auto picture = self.lock())
            picture->decoded(generation, target, std::move(result));
    };
    work->run(std::move(decode), std::move(arrive));
    m_budget->enforce();
}

void Picture::decoded(std::uint64_t generation, DecodeTarget target, Result<Bitmap> result)
{
    // release_pixels has already settled the count for a stale result, so nothing is touched.
    if (generation != m_generation)
        return;
    if (m_decoding) {
        m_decoding = false;
        m_pending_bytes = 0;
        --m_budget->m_in_flight;
    }
    if (!result) {
        if (m_tracked)
            m_budget->recount(*this);
        unreadable(result.error());
        return;
    }
    m_target = target;
    replace_pixels(std::move(result).value());
    if (m_budget)
        m_budget->enforce();
}

void Picture::unreadable(const std::string& why)
{
    // It keeps what it has; it will not try again every frame.
    set_reload({});
    if (m_on_unreadable) {
        // Moved out first, so the handler may install another without destroying itself while it
        // runs.
        auto handler = std::move(m_on_unreadable);
        handler(*this, why);
        return;
    }
    log::error("<color=red>IMMAGINE NON PIU' LEGGIBILE:</color> " + m_source + " (" + why + ")");
}

}
