#include "engine/media/Picture.h"

#include <atomic>

namespace engine {

namespace {

// Pictures may be decoded on worker threads; serials stay unique across them. Zero is never
// handed out, so a renderer can use it for "nothing uploaded yet".
std::atomic<std::uint64_t> g_next_serial { 1 };

}

std::shared_ptr<Picture> Picture::from_bitmap(Bitmap bitmap, std::string source)
{
    auto picture = std::make_shared<Picture>();
    picture->m_rect = { 0, 0, float(bitmap.width), float(bitmap.height) };
    picture->m_pivot = { 0.5f, 0.5f };
    picture->m_pixels_per_unit = 100;
    picture->m_bitmap = std::move(bitmap);
    picture->m_source = std::move(source);
    picture->m_serial = g_next_serial.fetch_add(1, std::memory_order_relaxed);
    return picture;
}

}
