/*
 * Holds the fitter disabled from creation, then on each update passes it the shown picture's ratio
 * and enables it at the first positive one.
 */
#include "app/views/zb_imgFitParent.h"

#include "engine/core/Node.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/ImageView.h"

namespace guida {

void zb_imgFitParent::on_create()
{
    img = node().get_component<engine::ImageView>();
    aspectRatioFitter = node().get_component<engine::AspectFitter>();
    if (aspectRatioFitter)
        aspectRatioFitter->set_enabled(false);
}

void zb_imgFitParent::on_update()
{
    // With no picture the fitter keeps its last ratio and enabled state; nothing here disables it
    // again.
    if (!img || !img->picture() || !aspectRatioFitter)
        return;
    const auto& picture = *img->picture();
    // A picture without height has no ratio to follow.
    if (picture.height() <= 0)
        return;
    ratio = picture.width() / picture.height();
    aspectRatioFitter->set_ratio(ratio);
    if (!aspectRatioFitter->enabled() && ratio > 0) {
        aspectRatioFitter->set_ratio(ratio);
        aspectRatioFitter->set_enabled(true);
    }
}

}
