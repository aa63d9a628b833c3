// The text size the citizen chose: a scale from 1 to 2 on every font size, stored as the
// preference "TextScale" (in percent). The home's "A A" control cycles it 1, 1.5, 2; the
// platform's font scale (the player's --text-scale) wins over the stored value at start.
#pragma once

#include <optional>
#include <string_view>

namespace engine {
class Preferences;
class TextSettings;
}

namespace guida {

class TextSize {
public:
    static constexpr std::string_view PreferenceKey { "TextScale" };

    // Sets the labels' scale at start: `platform_scale` when given, else the stored one, else 1.
    static void apply_at_start(engine::TextSettings& settings, const engine::Preferences* prefs, std::optional<float> platform_scale);
    // The step after `scale` in 1, 1.5, 2 (from 2, or above it, back to 1).
    static float next(float scale);
    // Moves the labels' scale to the next step and stores it.
    static void cycle(engine::TextSettings& settings, engine::Preferences* prefs);
};

}
