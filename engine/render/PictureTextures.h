// The textures of Pictures on one SDL renderer. A Picture's pixels are uploaded the first time
// it is drawn (again when its serial changes) and the texture is kept only while some holder of
// the Picture is alive and unchanged: entries hold weak pointers and purge_expired drops the
// rest, and the textures of pictures whose pixels changed or were given up.
#pragma once

#include "engine/media/Picture.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class PictureTextures {
public:
    // A texture and its size in pixels (smaller than the bitmap when the bitmap was larger
    // than the renderer's biggest texture).
    struct Texture {
        SDL_Texture* texture { nullptr };
        int width { 0 };
        int height { 0 };
        // Every pixel has alpha 255: drawn untinted-alpha, it can be copied without blending.
        bool opaque { false };
    };

    explicit PictureTextures(SDL_Renderer* renderer);
    ~PictureTextures();
    PictureTextures(const PictureTextures&) = delete;
    PictureTextures& operator=(const PictureTextures&) = delete;

    // The picture's texture, uploaded now when missing or stale. Null texture when the picture
    // has no pixels or the upload failed (not retried until the serial changes). Valid until
    // the next purge or clear.
    Texture get(const PicturePtr& picture);

    // Drops the textures of pictures nothing holds any longer; returns how many went.
    std::size_t purge_expired();
    // Drops every texture (for a lost rendering device).
    void clear();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::weak_ptr<Picture> picture;
        std::uint64_t serial { 0 };
        Texture texture;
    };

    Texture upload(const Picture& picture);

    SDL_Renderer* m_renderer;
    int m_max_width { 0 };
    int m_max_height { 0 };
    std::unordered_map<const Picture*, Entry> m_entries;
};

}
