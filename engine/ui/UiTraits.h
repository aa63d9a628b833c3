// The trait bits of the UI's component families (see Component::traits), which the layout
// pass looks for.
#pragma once

#include <cstdint>

namespace engine::ui_traits {

constexpr std::uint32_t LayoutGroup = 1u << 0;
constexpr std::uint32_t AspectFitter = 1u << 1;
constexpr std::uint32_t ScrollView = 1u << 2;
constexpr std::uint32_t FitToText = 1u << 3;
constexpr std::uint32_t ImageView = 1u << 4;
constexpr std::uint32_t Mask = 1u << 5;

}
