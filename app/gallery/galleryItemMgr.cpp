/*
 * Copies the window's width to the slide every frame, so a resized window is followed.
 */
#include "app/gallery/galleryItemMgr.h"

#include "engine/core/Node.h"
#include "engine/ui/ImageView.h"

namespace guida {

void galleryItemMgr::on_create()
{
    m_Rect = &node();
    // Looked up only here, so a slide moved later still follows its old window.
    m_GalleryParent = node().parent() ? node().parent()->parent() : nullptr;
}

void galleryItemMgr::on_update() { Rescale(); }

void galleryItemMgr::Init(engine::PicturePtr _sprite)
{
    if (_sprite && m_image)
        m_image->set_picture(std::move(_sprite));
}

void galleryItemMgr::Rescale()
{
    if (m_Rect && m_GalleryParent)
        m_Rect->set_width(m_GalleryParent->size().x);
}

}
