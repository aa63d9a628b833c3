// A displayable image. The Picture rule: its rectangle covers the whole image (from 0,0 with
// the image's width and height), its pivot is the centre and it has 100 pixels per unit.
// Pictures are shared: a record and the screens that show it hold the same one, and the
// renderer keeps its texture only while some holder is alive.
//
// The rectangle is the size of the picture's file; its pixels may be decoded smaller, for the
// largest frame it is shown in. A picture that can decode its stored file again may hold no
// pixels until it is first shown, may give them up while off screen (PictureBudget), and decodes
// them when an ImageView shows it, or shows it larger than they are: it stays the same object with
// the same rectangle. Those decodes run on the budget's engine threads; the pixels arrive in a
// later frame. Used from the frame thread only.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Result.h"
#include "engine/media/Bitmap.h"
#include "engine/media/ImageCodec.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace engine {

class PictureBudget;

struct PictureRect {
    float x { 0 }, y { 0 }, width { 0 }, height { 0 };
    friend bool operator==(PictureRect, PictureRect) = default;
};

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

class Picture : public std::enable_shared_from_this<Picture> {
public:
    // Decodes the picture's stored file again for a target. It runs on an engine thread, so it
    // holds only what it reads (a path, bytes), never the picture.
    using Decoder = std::function<Result<Bitmap>(DecodeTarget)>;
    // Told on the frame thread when the stored file no longer decodes, with the decoder's words.
    using Unreadable = std::function<void(Picture&, const std::string& why)>;

    // The Picture rule over a whole Bitmap. `source` names where the pixels came from (a file
    // or an address), for the automation driver's tree; it plays no part in drawing. Such a
    // picture keeps its pixels.
    static PicturePtr from_bitmap(Bitmap bitmap, std::string source = {});
    // A picture of an image of width x height pixels whose pixels were decoded for `target`.
    // With a decoder it may give its pixels up; with empty pixels it decodes when first shown.
    static PicturePtr from_decoded(int width, int height, Bitmap pixels, DecodeTarget target, Decoder reload = {},
        std::string source = {});

    Picture() = default;
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // --- the rule: the image's own size ---
    PictureRect rect() const { return m_rect; }
    Vec2 pivot() const { return m_pivot; }
    float pixels_per_unit() const { return m_pixels_per_unit; }
    float width() const { return m_rect.width; }
    float height() const { return m_rect.height; }
    const std::string& source() const { return m_source; }
    void set_source(std::string s) { m_source = std::move(s); }

    // --- the decoded pixels ---
    // Empty while given up; otherwise at most the rectangle's size.
    const Bitmap& bitmap() const { return m_bitmap; }
    int decoded_width() const { return m_bitmap.width; }
    int decoded_height() const { return m_bitmap.height; }
    DecodeTarget target() const { return m_target; }
    // Changes whenever the pixels could have changed; the renderer re-uploads on a change.
    std::uint64_t serial() const { return m_serial; }
    // The newest serial of any picture: it moves whenever pixels anywhere could have changed,
    // so a frame loop knows to draw again.
    static std::uint64_t latest_serial();

    // Lets the picture decode its file again (set once the file is stored); empty to keep the
    // pixels for good.
    void set_reload(Decoder reload);
    bool can_reload() const { return bool(m_reload); }
    // Counts against `budget` (once it can reload) and decodes on its threads. A picture joins
    // one budget, the first; the budget must be owned by a shared_ptr.
    void join(PictureBudget& budget);
    PictureBudget* budget() const { return m_budget.get(); }
    // What a failed decode of the stored file does instead of the default line.
    void set_on_unreadable(Unreadable handler) { m_on_unreadable = std::move(handler); }
    // A decode of the stored file is on its way.
    bool decoding() const { return m_decoding; }

    // An ImageView shows the picture w x h screen pixels large in this frame: marks it used,
    // and decodes the file again when the pixels were given up, or are more than a tenth
    // smaller than that while the file has more. Keeps the target's long-side cap.
    void show_at(float width, float height);
    // The same for a picture shown under `budget`'s loop: it joins that budget first.
    void show_at(float width, float height, PictureBudget& budget);
    // Gives up the pixels when it can decode them again; true when it did.
    bool release_pixels();
    // The budget frame in which show_at was last called (0: never).
    std::uint64_t last_shown() const { return m_last_shown; }

    // --- the bytes of a download, until its file is stored ---
    void set_encoded(std::shared_ptr<const Bytes> bytes) { m_encoded = std::move(bytes); }
    const std::shared_ptr<const Bytes>& encoded() const { return m_encoded; }
    void drop_encoded() { m_encoded.reset(); }

private:
    friend class PictureBudget;
    void replace_pixels(Bitmap bitmap);
    void decoded(std::uint64_t generation, DecodeTarget target, Result<Bitmap> result);
    void unreadable(const std::string& why);

    Bitmap m_bitmap;
    PictureRect m_rect;
    Vec2 m_pivot { 0.5f, 0.5f };
    float m_pixels_per_unit { 100 };
    std::string m_source;
    std::uint64_t m_serial { 0 };
    DecodeTarget m_target;
    Decoder m_reload;
    std::shared_ptr<const Bytes> m_encoded;
    std::shared_ptr<PictureBudget> m_budget;
    Unreadable m_on_unreadable;
    std::uint64_t m_last_shown { 0 };
    // A decode in flight and the pixels it will bring; a new generation makes it stale.
    bool m_decoding { false };
    std::size_t m_pending_bytes { 0 };
    std::uint64_t m_generation { 0 };
    // Place in the budget's order of use, while the picture counts against it.
    bool m_tracked { false };
    std::list<Picture*>::iterator m_place;
    std::size_t m_counted { 0 };
};

}
