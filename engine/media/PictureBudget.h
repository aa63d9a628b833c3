// The memory that decoded pictures may hold, one budget per frame loop (PictureBudget::of(loop)),
// so two guides in one process never share one. A picture counts against the budget it joined
// (the loop that showed it, or that decoded its download) once it can decode its stored file
// again; decodes in flight count with the pixels they will bring. When the pixels pass the limit,
// the least recently shown pictures give theirs up, sparing those shown in this frame or the last
// (on screen). The UI's layout pass opens a new frame; the app sets the limit.
//
// Its pictures decode on the loop's BackgroundWork; a budget made without one (tests, tools)
// decodes at once on the calling thread. Used from the frame thread only.
#pragma once

#include "engine/core/SequenceChecker.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace engine {

class BackgroundWork;
class FrameLoop;
class Picture;

class PictureBudget : public std::enable_shared_from_this<PictureBudget> {
public:
    static constexpr std::size_t default_limit = 64u * 1024u * 1024u;

    // The loop's budget, made on first use; its decodes go to BackgroundWork::of(loop).
    static PictureBudget& of(FrameLoop&);
    // A budget of its own; pictures join it through Picture::join, so it must be owned by a
    // shared_ptr. Without `work` its pictures decode at once.
    explicit PictureBudget(BackgroundWork* work = nullptr) : m_work(work) { }
    ~PictureBudget();
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    // Bytes of decoded pixels; applies at the next decode (or at once through enforce()).
    void set_limit(std::size_t bytes) { m_limit = bytes; }
    std::size_t limit() const { return m_limit; }
    // Pixels held (or on their way) for pictures that count, and how many such pictures hold some.
    std::size_t decoded_bytes() const { return m_bytes; }
    std::size_t resident_pictures() const { return m_resident; }
    // Pictures given up so far.
    std::uint64_t released_count() const { return m_released; }
    // Decodes handed to the engine threads and not back yet.
    std::size_t decodes_in_flight() const { return m_in_flight; }

    // Called once per layout pass, before the pictures on screen are shown.
    void new_frame() { ++m_frame; }
    std::uint64_t frame() const { return m_frame; }

    // Gives up pixels, least recently shown first, until the limit holds.
    void enforce();

    // Where its pictures decode; null: at once. The loop's budget loses it when the loop goes.
    BackgroundWork* work() const { return m_work; }

private:
    friend class Picture;
    struct LoopBudget;
    void track(Picture&);
    void untrack(Picture&);
    void recount(Picture&);
    void used(Picture&);

    BackgroundWork* m_work { nullptr };
    SequenceChecker m_sequence { "PictureBudget" };
    std::size_t m_limit { default_limit };
    std::size_t m_bytes { 0 };
    std::size_t m_resident { 0 };
    std::size_t m_in_flight { 0 };
    std::uint64_t m_frame { 1 };
    std::uint64_t m_released { 0 };
    std::list<Picture*> m_order; // least recently shown first
};

}
