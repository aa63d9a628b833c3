#include "engine/media/Picture.h"

#include "engine/core/Log.h"
#include "engine/media/PictureBudget.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {

// Pictures may be decoded on worker threads; serials stay unique across them. Zero is never
// handed out, so a renderer can use it for "nothing uploaded yet".
std::atomic<std::uint64_t> g_next_serial { 1 };

std::uint64_t next_serial() { return g_next_serial.fetch_add(1, std::memory_order_relaxed); }

// Below this the pixels shown are near enough to the pixels held; a frame that wobbles by a
// pixel must not decode again.
constexpr double redecode_margin = 1.1;

}

PicturePtr Picture::from_bitmap(Bitmap bitmap, std::string source)
{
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
    if (m_tracked)
        PictureBudget::untrack(*this);
}

void Picture::set_reload(Decoder reload)
{
    m_reload = std::move(reload);
    if (m_reload && !m_tracked) {
        PictureBudget::track(*this);
        PictureBudget::enforce();
    } else if (!m_reload && m_tracked) {
        PictureBudget::untrack(*this);
    }
}

std::uint64_t Picture::latest_serial() { return g_next_serial.load(std::memory_order_relaxed); }

void Picture::replace_pixels(Bitmap bitmap)
{
    m_bitmap = std::move(bitmap);
    m_serial = next_serial();
    if (m_tracked)
        PictureBudget::recount(*this);
}

bool Picture::release_pixels()
{
    if (!m_reload || m_bitmap.empty())
        return false;
    replace_pixels(Bitmap());
    return true;
}

void Picture::show_at(float width, float height)
{
    m_last_shown = PictureBudget::frame();
    if (m_tracked)
        PictureBudget::used(*this);
    if (!m_reload || !(width > 0) || !(height > 0))
        return;
    DecodeTarget wanted { int(std::ceil(width)), int(std::ceil(height)), m_target.max_side };
    const image::Size need = image::decoded_size(int(m_rect.width), int(m_rect.height), wanted);
    if (!m_bitmap.empty() && need.width <= m_bitmap.width * redecode_margin && need.height <= m_bitmap.height * redecode_margin)
        return;
    // Never below what was asked before: a picture shown in two frames covers both.
    DecodeTarget target = wanted;
    if (m_target.width > 0 || m_target.height > 0) {
        target.width = std::max(target.width, m_target.width);
        target.height = std::max(target.height, m_target.height);
    }
    auto decoded = m_reload(target);
    if (!decoded) {
        log::error("<color=red>IMMAGINE NON PIU' LEGGIBILE:</color> " + m_source + " (" + decoded.error() + ")");
        // It keeps what it has; it will not try again every frame.
        set_reload({});
        return;
    }
    m_target = target;
    replace_pixels(std::move(decoded).value());
    PictureBudget::enforce();
}

}
