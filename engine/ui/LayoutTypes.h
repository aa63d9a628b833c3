// Small value types shared by the layout components: padding and where a block of children
// sits inside the space left by the padding.
#pragma once

namespace engine {

// In layout units, whole numbers as in the screen layouts.
struct Padding {
    int left { 0 };
    int right { 0 };
    int top { 0 };
    int bottom { 0 };
    friend bool operator==(Padding, Padding) = default;
};

enum class ChildAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

enum class Axis { Horizontal, Vertical };

}
