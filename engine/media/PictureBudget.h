// The memory that decoded pictures may hold. Only pictures that can decode their stored file
// again count; when their pixels pass the limit, the least recently shown give theirs up,
// sparing those shown in this frame or the last one (on screen). Pictures call it themselves;
// the UI's layout pass opens a new frame, the player sets the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

namespace engine {

class Picture;

class PictureBudget {
public:
    static constexpr std::size_t default_limit = 64u * 1024u * 1024u;

    // Bytes of decoded pixels; applies at the next decode (or at once through enforce()).
    static void set_limit(std::size_t bytes);
    static std::size_t limit();
    // Pixels held now by pictures that count, and how many such pictures hold some.
    static std::size_t decoded_bytes();
    static std::size_t resident_pictures();
    // Pictures given up so far (all runs of this process).
    static std::uint64_t released_count();

    // Called once per layout pass, before the pictures on screen are shown.
    static void new_frame();
    static std::uint64_t frame();

    // Gives up pixels, least recently shown first, until the limit holds.
    static void enforce();

private:
    friend class Picture;
    static void track(Picture&);
    static void untrack(Picture&);
    static void recount(Picture&);
    static void used(Picture&);
};

}
