// Small value types of the UI: points, colours and a 2D affine transform.
#pragma once

#include <cmath>

namespace engine {

struct Vec2 {
    float x { 0 };
    float y { 0 };
    friend Vec2 operator+(Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
    friend Vec2 operator*(Vec2 a, float s) { return { a.x * s, a.y * s }; }
    friend Vec2 operator*(Vec2 a, Vec2 b) { return { a.x * b.x, a.y * b.y }; }
    friend bool operator==(Vec2, Vec2) = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x { 0 };
    float y { 0 };
    float z { 0 };
    friend bool operator==(Vec3, Vec3) = default;
};

// RGBA, components 0..1.
struct Color {
    float r { 1 };
    float g { 1 };
    float b { 1 };
    float a { 1 };
    friend bool operator==(Color, Color) = default;
};

// Maps p to (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
    float a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static Affine translate(Vec2 t) { return { 1, 0, 0, 1, t.x, t.y }; }
    static Affine scale(Vec2 s) { return { s.x, 0, 0, s.y, 0, 0 }; }
    static Affine rotate_degrees(float deg)
    {
        float r = deg * 3.14159265358979f / 180.f;
        float cs = std::cos(r), sn = std::sin(r);
        // Counter-clockwise with y up: 90 degrees takes (1, 0) to (0, 1).
        return { cs, sn, -sn, cs, 0, 0 };
    }
    Vec2 apply(Vec2 p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // this ∘ o: apply o first.
    Affine operator*(const Affine& o) const
    {
        // The offset of o goes through this matrix too: scale 2 times translate 3 maps x = 1 to 2
        // * (1 + 3) = 8, while the other order gives 5.
        return { a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty };
    }
    Affine inverse() const
    {
        float det = a * d - b * c;
        // A map flattened by a zero scale has no inverse; the identity is returned instead of
        // dividing by zero.
        if (det == 0)
            return {};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The new offset is the old one put through the inverse matrix and negated: scale 2 with
        // tx 10 gives ia 0.5 and tx -5, so 14 goes back to 2.
        return { ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty) };
    }
};

}
