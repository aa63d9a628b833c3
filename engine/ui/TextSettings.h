// What every label lays its text out with besides its own settings: the text scale chosen by
// the user (1 to 2, multiplying every label's largest font size) and the language of the shown texts (a tag
// such as "it", which picks the hyphenation dictionary). The app sets both; labels read them.
#pragma once

#include <cstdint>
#include <string>

namespace engine::text_settings {

inline constexpr float MinScale = 1;
inline constexpr float MaxScale = 2;

// Clamped to MinScale..MaxScale; a value that is not a number is ignored.
void set_scale(float scale);
float scale();
// A language tag ("it", "en", "de"); empty means no hyphenation.
void set_language(std::string tag);
const std::string& language();
// Changes whenever the scale or the language changes, so labels know their layout is stale.
std::uint64_t generation();

}
