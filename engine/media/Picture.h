// A displayable image made from a Bitmap. The Picture rule: it covers the whole Bitmap (the
// rectangle from 0,0 with the Bitmap's width and height), its pivot is the centre and it has
// 100 pixels per unit. Pictures are shared: a record and the screens that show it hold the same
// one, and the renderer keeps its texture only while some holder is alive.
#pragma once

#include "engine/core/Math.h"
#include "engine/media/Bitmap.h"

#include <memory>
#include <string>

namespace engine {

struct PictureRect {
    float x { 0 }, y { 0 }, width { 0 }, height { 0 };
    friend bool operator==(PictureRect, PictureRect) = default;
};

class Picture {
public:
    // The Picture rule. `source` names where the pixels came from (a file or an address), for
    // the automation driver's tree; it plays no part in drawing.
    static std::shared_ptr<Picture> from_bitmap(Bitmap bitmap, std::string source = {});

    const Bitmap& bitmap() const { return m_bitmap; }
    PictureRect rect() const { return m_rect; }
    Vec2 pivot() const { return m_pivot; }
    float pixels_per_unit() const { return m_pixels_per_unit; }
    const std::string& source() const { return m_source; }
    void set_source(std::string s) { m_source = std::move(s); }
    float width() const { return m_rect.width; }
    float height() const { return m_rect.height; }
    // Changes whenever the pixels could have changed; the renderer re-uploads on a change.
    std::uint64_t serial() const { return m_serial; }

private:
    Bitmap m_bitmap;
    PictureRect m_rect;
    Vec2 m_pivot { 0.5f, 0.5f };
    float m_pixels_per_unit { 100 };
    std::string m_source;
    std::uint64_t m_serial { 0 };
};

using PicturePtr = std::shared_ptr<Picture>;

}
