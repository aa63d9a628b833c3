#include "engine/media/PictureBudget.h"

#include "engine/media/Picture.h"

#include <mutex>
#include <vector>

namespace engine {

namespace {

struct State {
    std::recursive_mutex mutex;
    std::size_t limit { PictureBudget::default_limit };
    std::size_t bytes { 0 };
    std::size_t resident { 0 };
    std::uint64_t frame { 1 };
    std::uint64_t released { 0 };
    std::list<Picture*> order; // least recently shown first
};

State& state()
{
    static State s;
    return s;
}

std::size_t bytes_of(const Picture& picture) { return picture.bitmap().rgba.size(); }

}

void PictureBudget::set_limit(std::size_t bytes)
{
    std::lock_guard lock(state().mutex);
    state().limit = bytes;
}

std::size_t PictureBudget::limit()
{
    std::lock_guard lock(state().mutex);
    return state().limit;
}

std::size_t PictureBudget::decoded_bytes()
{
    std::lock_guard lock(state().mutex);
    return state().bytes;
}

std::size_t PictureBudget::resident_pictures()
{
    std::lock_guard lock(state().mutex);
    return state().resident;
}

std::uint64_t PictureBudget::released_count()
{
    std::lock_guard lock(state().mutex);
    return state().released;
}

void PictureBudget::new_frame()
{
    std::lock_guard lock(state().mutex);
    ++state().frame;
}

std::uint64_t PictureBudget::frame()
{
    std::lock_guard lock(state().mutex);
    return state().frame;
}

void PictureBudget::track(Picture& picture)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    picture.m_place = s.order.insert(s.order.end(), &picture);
    picture.m_tracked = true;
    picture.m_counted = 0;
    recount(picture);
}

void PictureBudget::untrack(Picture& picture)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.bytes -= picture.m_counted;
    if (picture.m_counted > 0)
        --s.resident;
    picture.m_counted = 0;
    s.order.erase(picture.m_place);
    picture.m_tracked = false;
}

void PictureBudget::recount(Picture& picture)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::size_t now = bytes_of(picture);
    if (picture.m_counted > 0)
        --s.resident;
    if (now > 0)
        ++s.resident;
    s.bytes = s.bytes - picture.m_counted + now;
    picture.m_counted = now;
}

void PictureBudget::used(Picture& picture)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.order.splice(s.order.end(), s.order, picture.m_place);
}

void PictureBudget::enforce()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.bytes <= s.limit)
        return;
    std::vector<Picture*> victims;
    std::size_t bytes = s.bytes;
    for (Picture* p : s.order) {
        if (bytes <= s.limit)
            break;
        // On screen: shown in this frame or the one before.
        if (p->m_last_shown != 0 && p->m_last_shown + 1 >= s.frame)
            continue;
        if (p->m_counted == 0)
            continue;
        bytes -= p->m_counted;
        victims.push_back(p);
    }
    for (Picture* p : victims)
        if (p->release_pixels())
            ++s.released;
}

}
