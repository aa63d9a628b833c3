// make_app_icons LOGO OUT_DIR RRGGBB: the home-screen icons of the installed guide, drawn from the
// municipality's logo (PNG or JPG) into OUT_DIR:
//   icon-192.png, icon-512.png     the logo fitted whole, on a transparent square
//   icon-maskable-512.png          the logo inside the circle a launcher's mask always keeps
//                                  (radius 40% of the side), on a full square of the colour
//   apple-touch-icon.png (180)     as the maskable one, since iOS fills transparency with black
// The browser build runs it at build time.
#include "engine/media/Bitmap.h"
#include "engine/media/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Colour stored already multiplied by alpha can be added and averaged directly: a transparent
// texel then contributes no colour, so the logo's edges get no fringe.
struct Rgba {
    float r { 0 }, g { 0 }, b { 0 }, a { 0 }; // premultiplied, 0..1
};

// Coordinates outside the bitmap are pulled to its edge, so bilinear() may ask for column -1 or
// src.width at the border. The bitmap must hold at least one pixel, which main() checks for the
// logo.
Rgba texel(const engine::Bitmap& src, int x, int y)
{
    x = std::clamp(x, 0, src.width - 1);
    y = std::clamp(y, 0, src.height - 1);
    const std::uint8_t* p = &src.rgba[(std::size_t(y) * std::size_t(src.width) + std::size_t(x)) * 4];
    float a = float(p[3]) / 255.f;
    return { float(p[0]) / 255.f * a, float(p[1]) / 255.f * a, float(p[2]) / 255.f * a, a };
}

Rgba bilinear(const engine::Bitmap& src, float u, float v)
{
    // Texel centres lie at half positions, hence the 0.5: with a width of 4, u = 0.125 gives x =
    // 0, exactly on texel 0, while u = 0 gives -0.5 and blends texel 0 with itself through the
    // clamp.
    float x = u * float(src.width) - 0.5f, y = v * float(src.height) - 0.5f;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    Rgba a = texel(src, x0, y0), b = texel(src, x0 + 1, y0), c = texel(src, x0, y0 + 1), d = texel(src, x0 + 1, y0 + 1);
    auto lerp = [](Rgba p, Rgba q, float t) {
        return Rgba { p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t };
    };
    return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

// The logo scaled into the square (x, y, side) of `out`, over what is there. Shrinking takes
// several samples per pixel, so a large logo keeps its thin lines.
void draw_fitted(engine::Bitmap& out, const engine::Bitmap& logo, float x, float y, float side)
{
    // A 400 x 200 logo in a 192 square has ratio 2, so w = 192, h = 96 and top = y + 48.
    float ratio = float(logo.width) / float(logo.height);
    float w = ratio >= 1 ? side : side * ratio, h = ratio >= 1 ? side / ratio : side;
    float left = x + (side - w) / 2, top = y + (side - h) / 2;
    // A logo 1024 wide drawn 192 wide gives ceil(5.33) = 6, so 36 samples per pixel. The cap of 8
    // bounds the work, and an enlarged logo takes one sample.
    int samples = std::clamp(int(std::ceil(float(logo.width) / w)), 1, 8);
    for (int py = std::max(0, int(top)); py < std::min(out.height, int(std::ceil(top + h))); ++py)
        for (int px = std::max(0, int(left)); px < std::min(out.width, int(std::ceil(left + w))); ++px) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    float u = (float(px) + (float(sx) + 0.5f) / float(samples) - left) / w;
                    float v = (float(py) + (float(sy) + 0.5f) / float(samples) - top) / h;
                    // Samples beyond the logo add nothing but still count in n, so a half-covered
                    // border pixel gets half the alpha and the edge comes out smooth.
                    if (u < 0 || u >= 1 || v < 0 || v >= 1)
                        continue;
                    Rgba s = bilinear(logo, u, v);
                    sum.r += s.r, sum.g += s.g, sum.b += s.b, sum.a += s.a;
                }
            float n = float(samples * samples);
            Rgba s { sum.r / n, sum.g / n, sum.b / n, sum.a / n };
            std::uint8_t* d = &out.rgba[(std::size_t(py) * std::size_t(out.width) + std::size_t(px)) * 4];
            float da = float(d[3]) / 255.f;
            // Source-over blending. `out` holds colour not multiplied by alpha, so it is
            // multiplied by da on the way in and divided by oa on the way out; where oa is 0,
            // channel() returns 0 instead of dividing.
            float oa = s.a + da * (1 - s.a);
            auto channel = [&](float src, std::uint8_t dst) {
                float premultiplied = src + float(dst) / 255.f * da * (1 - s.a);
                return std::uint8_t(std::lround(std::clamp(oa > 0 ? premultiplied / oa : 0.f, 0.f, 1.f) * 255));
            };
            d[0] = channel(s.r, d[0]), d[1] = channel(s.g, d[1]), d[2] = channel(s.b, d[2]);
            d[3] = std::uint8_t(std::lround(oa * 255));
        }
}

// When not opaque, the colour has no weight in draw_fitted(), which multiplies it by an alpha of
// 0.
engine::Bitmap square(int side, std::uint32_t colour, bool opaque)
{
    engine::Bitmap out(side, side);
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
        out.rgba[i] = std::uint8_t(colour >> 16), out.rgba[i + 1] = std::uint8_t(colour >> 8), out.rgba[i + 2] = std::uint8_t(colour);
        out.rgba[i + 3] = opaque ? 255 : 0;
    }
    return out;
}

bool write(const std::filesystem::path& path, const engine::Bitmap& bitmap)
{
    auto png = engine::image::encode_png(bitmap);
    if (!png) {
        std::fprintf(stderr, "make_app_icons: %s: %s\n", path.c_str(), png.error().c_str());
        return false;
    }
    // The PNG goes to a second name first, so a run cut short while writing leaves no half file
    // under the final one. The inner block closes the stream before the rename.
    auto temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
        if (!out) {
            std::fprintf(stderr, "make_app_icons: cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_app_icons LOGO OUT_DIR RRGGBB\n");
        return 2;
    }
    auto logo = engine::image::decode_file(argv[1]);
    // A zero side would make draw_fitted() divide by zero and leave texel() no pixel to clamp to.
    if (!logo || logo.value().width <= 0 || logo.value().height <= 0) {
        std::fprintf(stderr, "make_app_icons: cannot read the logo %s: %s\n", argv[1], logo ? "empty" : logo.error().c_str());
        return 1;
    }
    char* end = nullptr;
    std::uint32_t colour = std::uint32_t(std::strtoul(argv[3], &end, 16));
    // strtoul stops at the first character it cannot use, so a non-zero *end means trailing junk.
    // The length test turns away "fff" and an empty argument.
    if (!end || *end || std::string(argv[3]).size() != 6) {
        std::fprintf(stderr, "make_app_icons: the colour is six hexadecimal digits, not %s\n", argv[3]);
        return 2;
    }
    std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (int side : { 192, 512 }) {
        engine::Bitmap icon = square(side, colour, false);
        draw_fitted(icon, logo.value(), 0, 0, float(side));
        // write() stands before `&& ok`, so one failed icon does not stop the later ones from
        // being written.
        ok = write(dir / ("icon-" + std::to_string(side) + ".png"), icon) && ok;
    }
    // The square inside the kept circle: side 0.8 / sqrt(2) of the icon's.
    auto masked = [&](int side) {
        engine::Bitmap icon = square(side, colour, true);
        // For 512 this gives 289.6, offset by 111.2; its corners lie 204.8 from the centre, which
        // is 40% of the side.
        float inner = float(side) * 0.8f / std::sqrt(2.f);
        draw_fitted(icon, logo.value(), (float(side) - inner) / 2, (float(side) - inner) / 2, inner);
        return icon;
    };
    ok = write(dir / "icon-maskable-512.png", masked(512)) && ok;
    ok = write(dir / "apple-touch-icon.png", masked(180)) && ok;
    return ok ? 0 : 1;
}
