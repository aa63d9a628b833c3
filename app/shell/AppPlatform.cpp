#include "app/shell/AppPlatform.h"

#include "app/network/PicturePipeline.h"

#include <memory>

namespace guida {

namespace {
AppPlatform g_platform;
std::unique_ptr<PicturePipeline> g_pictures;
}

AppPlatform& platform() { return g_platform; }

void install_platform(const AppPlatform& p)
{
    g_platform = p;
    // Installing a copy of the current platform keeps its pipeline.
    if (p.pictures && p.pictures == g_pictures.get())
        return;
    // The old pipeline's requests belong to the old client: they go with it.
    g_pictures.reset();
    if (!g_platform.pictures && p.http && p.data) {
        g_pictures = std::make_unique<PicturePipeline>(*p.http, *p.data);
        g_platform.pictures = g_pictures.get();
    }
}

}
