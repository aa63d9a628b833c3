// The trait bits of the UI's component families (see Component::traits), which the layout pass,
// the renderer and the keyboard focus look for.
#pragma once

#include <cstdint>

namespace engine::ui_traits {

constexpr std::uint32_t LayoutGroup = 1u << 0;
constexpr std::uint32_t AspectFitter = 1u << 1;
constexpr std::uint32_t ScrollView = 1u << 2;
constexpr std::uint32_t FitToText = 1u << 3;
constexpr std::uint32_t ImageView = 1u << 4;
constexpr std::uint32_t Mask = 1u << 5;
constexpr std::uint32_t TextLabel = 1u << 6;
constexpr std::uint32_t Button = 1u << 7;
constexpr std::uint32_t Toggle = 1u << 8;
constexpr std::uint32_t Focusable = 1u << 9;
constexpr std::uint32_t FocusScope = 1u << 10;

// The first enabled component of the node that carries `bit`, as T.
template<class T>
T* enabled_with(const auto& node, std::uint32_t bit)
{
    for (auto& c : node.components())
        if ((c->traits() & bit) && c->enabled() && !c->destroyed())
            return static_cast<T*>(c.get());
    return nullptr;
}

}
