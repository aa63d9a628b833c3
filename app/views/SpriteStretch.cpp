#include "app/views/SpriteStretch.h"

#include "engine/core/Node.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/ImageView.h"

namespace guida {

void SpriteStretch::on_start()
{
    m_fitter = node().get_component<engine::AspectFitter>();
    auto* image = node().get_component<engine::ImageView>();
    if (!m_fitter || !image || !image->picture())
        return;
    const auto& picture = *image->picture();
    // Without a height there is no ratio: the fitter keeps what the layout gave it.
    if (picture.height() <= 0)
        return;
    m_fitter->set_ratio(picture.width() / picture.height());
    m_fitter->set_mode(engine::AspectMode::EnvelopeParent);
}

}
