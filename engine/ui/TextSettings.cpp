#include "engine/ui/TextSettings.h"

#include <algorithm>
#include <cmath>

namespace engine::text_settings {

namespace {
float g_scale = 1;
std::string g_language;
std::uint64_t g_generation = 1;
}

void set_scale(float scale)
{
    if (!std::isfinite(scale))
        return;
    scale = std::clamp(scale, MinScale, MaxScale);
    if (scale == g_scale)
        return;
    g_scale = scale;
    ++g_generation;
}

float scale() { return g_scale; }

void set_language(std::string tag)
{
    if (tag == g_language)
        return;
    g_language = std::move(tag);
    ++g_generation;
}

const std::string& language() { return g_language; }

std::uint64_t generation() { return g_generation; }

}
