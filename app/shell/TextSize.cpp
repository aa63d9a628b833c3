/*
 * Keeps the labels' scale and its stored percent in step: start-up picks the first scale from the
 * platform or the preference, and each cycle derives the next from the live scale.
 */
#include "app/shell/TextSize.h"

#include "engine/core/Log.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/TextSettings.h"

#include <cmath>

namespace guida {

namespace {
constexpr float Steps[] = { 1.0f, 1.5f, 2.0f };
}

void TextSize::apply_at_start(engine::TextSettings& settings, const engine::Preferences* prefs, std::optional<float> platform_scale)
{
    float scale = 1;
    // A NaN or infinite platform scale counts as absent, so the stored percent still applies.
    if (platform_scale && std::isfinite(*platform_scale)) {
        scale = *platform_scale;
    } else if (prefs) {
        if (auto percent = prefs->get_int(PreferenceKey)) {
            if (*percent >= 100 && *percent <= 200)
                scale = float(*percent) / 100.f;
            else
                engine::log::error("TextScale " + std::to_string(*percent) + " fuori da 100..200: uso 100");
        }
    }
    settings.set_scale(scale);
}

float TextSize::next(float scale)
{
    // The 0.01 margin stops a scale just under a step from returning that step: 1.495 gives 2,
    // while 1.2 gives 1.5.
    for (float step : Steps)
        if (step > scale + 0.01f)
            return step;
    return Steps[0];
}

void TextSize::cycle(engine::TextSettings& settings, engine::Preferences* prefs)
{
    const float scale = next(settings.scale());
    settings.set_scale(scale);
    if (prefs)
        prefs->set_int(PreferenceKey, int(std::lround(scale * 100)));
}

}
