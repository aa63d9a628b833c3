// install_platform (declared with AppPlatform): here, beside the picture pipeline it makes, so
// that the guide's platform record needs nothing above it.
#include "app/guide/AppPlatform.h"
#include "app/network/PicturePipeline.h"

#include <memory>

namespace guida {

namespace {
std::unique_ptr<PicturePipeline> g_pictures;
}

void install_platform(const AppPlatform& p)
{
    AppPlatform& installed = platform();
    installed = p;
    // Installing a copy of the current platform keeps its pipeline.
    if (p.pictures && p.pictures == g_pictures.get())
        return;
    // The old pipeline's requests belong to the old client: they go with it.
    g_pictures.reset();
    if (!installed.pictures && p.http && p.data) {
        g_pictures = std::make_unique<PicturePipeline>(*p.http, *p.data);
        installed.pictures = g_pictures.get();
    }
}

}
