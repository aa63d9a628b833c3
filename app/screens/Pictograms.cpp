/*
 * Builds the app's icons, placeholders and backdrops from simple shapes on Sketch canvases, so
 * none is loaded from a file. pictogram() runs draw() once per glyph and keeps the result in a
 * map; each of the other picture functions fills a static on its first call. Shapes land in call
 * order and Ink::Erase takes away what is already there, so moving a line can fill a hole or cut a
 * shape. Coordinates start at the top left, with y growing downwards.
 */
#include "app/screens/Pictograms.h"

#include "app/screens/Sketch.h"

#include <cmath>
#include <map>
#include <vector>

namespace guida::screens {

using engine::Color;
using engine::Vec2;

namespace {

constexpr float Pi = 3.14159265358979f;
const Color White { 1, 1, 1, 1 };

// Channels run from 0 to 255 but alpha stays 0 to 1: rgb(255, 255, 255, 0.16f) is white at 16
// percent.
Color rgb(int r, int g, int b, float a = 1) { return { float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, a }; }

// Expects a fresh 128 x 128 sketch in painting mode, because a case may end in Erase without
// putting Paint back. Arc angles are degrees that turn clockwise on screen: 0 is right, 90 down,
// 270 up.
void draw(Glyph glyph, Sketch& s)
{
    s.set_color(White);
    // There is no default case: a glyph added to the enum without a case here gives an empty
    // picture, which pictogram() then keeps.
    switch (glyph) {
    case Glyph::Notizie:
        s.frame({ 16, 24 }, { 112, 104 }, 12, 9);
        s.box({ 30, 38 }, { 62, 64 }, 4);
        s.line({ 74, 42 }, { 98, 42 }, 8);
        s.line({ 74, 58 }, { 98, 58 }, 8);
        s.line({ 30, 78 }, { 98, 78 }, 8);
        s.line({ 30, 92 }, { 84, 92 }, 8);
        break;
    case Glyph::Mangiare:
        for (float x : { 30.f, 44.f, 58.f })
            s.line({ x, 18 }, { x, 46 }, 7);
        s.box({ 26, 42 }, { 62, 60 }, 8);
        s.line({ 44, 56 }, { 44, 110 }, 11);
        s.box({ 76, 16 }, { 100, 72 }, 11);
        s.line({ 88, 64 }, { 88, 110 }, 11);
        break;
    case Glyph::Shop:
        s.box({ 24, 46 }, { 104, 110 }, 12);
        s.arc({ 64, 48 }, 22, 9, 180, 360);
        s.set_ink(Ink::Erase);
        s.circle({ 46, 64 }, 5);
        s.circle({ 82, 64 }, 5);
        break;
    case Glyph::Sport:
        s.ring({ 64, 64 }, 44, 9);
        s.line({ 64, 22 }, { 64, 106 }, 7);
        // The side seams are arcs of circles centred outside the ball: the first reaches x = 6 +
        // 46 = 52 at mid height, its mirror x = 122 - 46 = 76.
        s.arc({ 6, 64 }, 46, 7, -52, 52);
        s.arc({ 122, 64 }, 46, 7, 128, 232);
        break;
    case Glyph::Servizi:
        s.ring({ 64, 64 }, 46, 9);
        s.circle({ 64, 40 }, 8);
        s.line({ 64, 58 }, { 64, 92 }, 12);
        break;
    case Glyph::Prodotti:
        s.line({ 64, 40 }, { 70, 16 }, 6);
        s.ellipse({ 86, 24 }, { 15, 8 });
        for (Vec2 c : { Vec2 { 42, 50 }, Vec2 { 64, 50 }, Vec2 { 86, 50 }, Vec2 { 53, 71 }, Vec2 { 75, 71 }, Vec2 { 64, 92 } })
            s.circle(c, 12);
        break;
    case Glyph::Eventi:
        s.frame({ 20, 28 }, { 108, 108 }, 12, 9);
        s.box({ 20, 28 }, { 108, 52 }, 10);
        s.line({ 44, 18 }, { 44, 36 }, 9);
        s.line({ 84, 18 }, { 84, 36 }, 9);
        for (float y : { 68.f, 88.f })
            for (float x : { 42.f, 64.f, 86.f })
                s.box({ x - 6, y - 6 }, { x + 6, y + 6 }, 2);
        break;
    case Glyph::Luogo:
        s.circle({ 64, 50 }, 34);
        // At y = 64 the disc still reaches 31 units to each side of its centre, so the triangle's
        // half base of 30 stays inside the round head.
        s.polygon({ { 34, 64 }, { 94, 64 }, { 64, 114 } });
        s.set_ink(Ink::Erase);
        s.circle({ 64, 50 }, 13);
        break;
    case Glyph::Telefono:
        // The arc ends where the two discs sit: 135 degrees gives (72 - 27, 56 + 27) = (45, 83)
        // and 315 gives (99, 29).
        s.arc({ 72, 56 }, 38, 16, 135, 315);
        s.circle({ 45, 83 }, 13);
        s.circle({ 99, 29 }, 13);
        break;
    case Glyph::Cellulare:
        s.frame({ 36, 12 }, { 92, 116 }, 14, 8);
        s.line({ 56, 28 }, { 72, 28 }, 6);
        s.circle({ 64, 98 }, 6);
        break;
    case Glyph::Facebook:
        s.line({ 68, 44 }, { 68, 112 }, 15);
        s.arc({ 88, 44 }, 20, 15, 180, 270);
        s.line({ 88, 24 }, { 98, 24 }, 15);
        s.line({ 50, 64 }, { 92, 64 }, 13);
        break;
    case Glyph::Instagram:
        s.frame({ 18, 18 }, { 110, 110 }, 30, 9);
        s.ring({ 64, 64 }, 20, 9);
        s.circle({ 88, 40 }, 6);
        break;
    case Glyph::SitoWeb:
        s.ring({ 64, 64 }, 44, 8);
        s.ellipse_ring({ 64, 64 }, { 18, 44 }, 7);
        s.line({ 22, 64 }, { 106, 64 }, 7);
        s.line({ 30, 42 }, { 98, 42 }, 6);
        s.line({ 30, 86 }, { 98, 86 }, 6);
        break;
    case Glyph::Email:
        s.frame({ 14, 28 }, { 114, 100 }, 10, 9);
        s.line({ 24, 40 }, { 64, 70 }, 9);
        s.line({ 64, 70 }, { 104, 40 }, 9);
        break;
    case Glyph::Comune:
        s.polygon({ { 12, 48 }, { 64, 14 }, { 116, 48 } });
        for (float x : { 26.f, 47.f, 69.f, 90.f })
            s.box({ x, 56 }, { x + 12, 98 }, 2);
        s.box({ 16, 100 }, { 112, 114 }, 3);
        break;
    case Glyph::Turismo:
        s.box({ 12, 36 }, { 116, 106 }, 14);
        s.box({ 40, 22 }, { 80, 42 }, 6);
        // Erasing radius 26 and painting radius 16 back leaves a clear ring 10 wide as the lens
        // edge; Paint has to return before the inner disc.
        s.set_ink(Ink::Erase);
        s.circle({ 64, 70 }, 26);
        s.set_ink(Ink::Paint);
        s.circle({ 64, 70 }, 16);
        break;
    case Glyph::Meteo: {
        Vec2 sun { 48, 46 };
        s.circle(sun, 18);
        for (int i = 0; i < 8; ++i) {
            float a = float(i) * Pi / 4;
            s.line({ sun.x + 26 * std::cos(a), sun.y + 26 * std::sin(a) }, { sun.x + 36 * std::cos(a), sun.y + 36 * std::sin(a) }, 6);
        }
        // The cloud stands in front of the sun: clear a margin round it first.
        s.set_ink(Ink::Erase);
        // Each round part is 7 larger in radius than its painted twin below (27 against 20, 31
        // against 24, 23 against 16), so resizing the cloud means changing both lines.
        s.circle({ 60, 84 }, 27), s.circle({ 84, 74 }, 31), s.circle({ 102, 90 }, 23), s.box({ 50, 82 }, { 122, 114 }, 16);
        s.set_ink(Ink::Paint);
        s.circle({ 60, 84 }, 20), s.circle({ 84, 74 }, 24), s.circle({ 102, 90 }, 16), s.box({ 56, 88 }, { 116, 106 }, 9);
        break;
    }
    case Glyph::Struttura:
        s.box({ 18, 18 }, { 58, 58 }, 9);
        s.box({ 70, 18 }, { 110, 58 }, 9);
        s.box({ 18, 70 }, { 58, 110 }, 9);
        s.box({ 70, 70 }, { 110, 110 }, 9);
        break;
    case Glyph::Galleria:
        s.frame({ 12, 22 }, { 116, 106 }, 12, 9);
        s.polygon({ { 24, 96 }, { 56, 54 }, { 86, 96 } });
        s.polygon({ { 60, 96 }, { 82, 68 }, { 104, 96 } });
        s.circle({ 90, 46 }, 9);
        break;
    case Glyph::Collegamenti:
        s.capsule_ring({ 34, 86 }, { 56, 64 }, 17, 10);
        s.capsule_ring({ 72, 64 }, { 94, 42 }, 17, 10);
        break;
    case Glyph::Avanti:
        s.line({ 48, 26 }, { 84, 64 }, 14);
        s.line({ 84, 64 }, { 48, 102 }, 14);
        break;
    case Glyph::Indietro:
        s.line({ 80, 26 }, { 44, 64 }, 14);
        s.line({ 44, 64 }, { 80, 102 }, 14);
        break;
    case Glyph::Casa:
        s.box({ 30, 58 }, { 98, 110 }, 6);
        s.line({ 16, 62 }, { 64, 20 }, 12);
        s.line({ 64, 20 }, { 112, 62 }, 12);
        // The door is cut down to y = 112, past the wall's end at 110, so it opens at the bottom.
        s.set_ink(Ink::Erase);
        s.box({ 54, 78 }, { 74, 112 }, 4);
        break;
    case Glyph::Cerca:
        s.ring({ 54, 54 }, 34, 12);
        s.line({ 80, 80 }, { 110, 110 }, 16);
        break;
    case Glyph::Chiudi:
        s.line({ 32, 32 }, { 96, 96 }, 14);
        s.line({ 96, 32 }, { 32, 96 }, 14);
        break;
    case Glyph::Mappa:
        s.polygon({ { 12, 30 }, { 42, 18 }, { 42, 98 }, { 12, 110 } });
        s.polygon({ { 49, 18 }, { 79, 30 }, { 79, 110 }, { 49, 98 } });
        s.polygon({ { 86, 30 }, { 116, 18 }, { 116, 98 }, { 86, 110 } });
        break;
    case Glyph::Pdf:
        s.polygon({ { 26, 12 }, { 80, 12 }, { 102, 34 }, { 102, 116 }, { 26, 116 } });
        s.set_ink(Ink::Erase);
        s.polygon({ { 78, 12 }, { 104, 12 }, { 104, 38 } });
        s.line({ 40, 60 }, { 88, 60 }, 7);
        s.line({ 40, 76 }, { 88, 76 }, 7);
        s.line({ 40, 92 }, { 72, 92 }, 7);
        break;
    case Glyph::Offline:
        for (float r : { 26.f, 48.f, 70.f })
            s.arc({ 64, 104 }, r, 10, 225, 315);
        s.circle({ 64, 104 }, 9);
        // The slash is first erased 24 thick and then painted 10 thick, leaving 7 clear on each
        // side so it stands off the arcs.
        s.set_ink(Ink::Erase);
        s.line({ 22, 20 }, { 106, 104 }, 24);
        s.set_ink(Ink::Paint);
        s.line({ 22, 20 }, { 106, 104 }, 10);
        break;
    case Glyph::Scarica:
        // An arrow into a tray: take the guide along.
        s.line({ 64, 14 }, { 64, 78 }, 14);
        s.polygon({ { 30, 56 }, { 98, 56 }, { 64, 94 } });
        s.line({ 18, 84 }, { 18, 112 }, 12);
        s.line({ 18, 112 }, { 110, 112 }, 12);
        s.line({ 110, 112 }, { 110, 84 }, 12);
        break;
    case Glyph::Ferma:
        // A rounded square: stop what runs.
        s.polygon({ { 34, 26 }, { 94, 26 }, { 102, 34 }, { 102, 94 }, { 94, 102 }, { 34, 102 }, { 26, 94 }, { 26, 34 } });
        break;
    case Glyph::Stemma:
        s.polygon({ { 18, 12 }, { 110, 12 }, { 110, 62 }, { 96, 92 }, { 64, 118 }, { 32, 92 }, { 18, 62 } });
        // Three passes: the smaller shield is erased to leave a rim 10 wide at the top and sides,
        // the tower is painted inside it, then the door is erased from the tower.
        s.set_ink(Ink::Erase);
        s.polygon({ { 28, 22 }, { 100, 22 }, { 100, 60 }, { 88, 86 }, { 64, 106 }, { 40, 86 }, { 28, 60 } });
        s.set_ink(Ink::Paint);
        s.box({ 48, 46 }, { 80, 92 }, 2);
        for (float x : { 46.f, 59.f, 72.f })
            s.box({ x, 34 }, { x + 10, 48 }, 1);
        s.set_ink(Ink::Erase);
        s.box({ 58, 72 }, { 70, 94 }, 6);
        break;
    case Glyph::Stella:
    case Glyph::StellaVuota: {
        // Five points around a pentagon (the polygons are convex); the outline erases a smaller star.
        auto star = [&s](float outer, float inner) {
            std::vector<Vec2> core;
            for (int k = 0; k < 5; ++k) {
                // Tip k points at -90 + 72k degrees, so the first is straight up at (64, 68 -
                // outer); the inner corners lie 36 degrees to each side.
                const float a = (-90.f + 72.f * float(k)) * Pi / 180.f;
                const float b = a + 36.f * Pi / 180.f;
                const float c = a - 36.f * Pi / 180.f;
                Vec2 tip { 64 + outer * std::cos(a), 68 + outer * std::sin(a) };
                Vec2 right { 64 + inner * std::cos(b), 68 + inner * std::sin(b) };
                Vec2 left { 64 + inner * std::cos(c), 68 + inner * std::sin(c) };
                s.polygon({ tip, right, left });
                // Only the right corner is kept: it is also the next tip's left one (-90 + 36 =
                // -18 - 36 = -54), so the five make the pentagon without duplicates.
                core.push_back(right);
            }
            s.polygon(core);
        };
        // Around y = 68 the star spans 10 to about 115, as the lower tips reach only 58 * sin 54 =
        // 47 down.
        star(58, 24);
        if (glyph == Glyph::StellaVuota) {
            s.set_ink(Ink::Erase);
            star(38, 15);
        }
        break;
    }
    case Glyph::Condividi:
        s.line({ 36, 64 }, { 92, 32 }, 9);
        s.line({ 36, 64 }, { 92, 96 }, 9);
        s.circle({ 34, 64 }, 18);
        s.circle({ 94, 30 }, 18);
        s.circle({ 94, 98 }, 18);
        break;
    case Glyph::Indicazioni:
        // A road sign: a diamond with a turning arrow cut out of it.
        s.polygon({ { 64, 6 }, { 122, 64 }, { 64, 122 }, { 6, 64 } });
        s.set_ink(Ink::Erase);
        s.line({ 48, 92 }, { 48, 62 }, 12);
        s.line({ 48, 62 }, { 74, 62 }, 12);
        s.polygon({ { 70, 42 }, { 94, 62 }, { 70, 82 } });
        break;
    case Glyph::Orologio:
        s.ring({ 64, 64 }, 48, 10);
        s.line({ 64, 64 }, { 64, 34 }, 10);
        s.line({ 64, 64 }, { 86, 76 }, 10);
        break;
    case Glyph::Lingue:
        s.ring({ 64, 64 }, 44, 8);
        s.ellipse_ring({ 64, 64 }, { 18, 44 }, 7);
        s.line({ 22, 64 }, { 106, 64 }, 7);
        break;
    }
}

}

engine::PicturePtr pictogram(Glyph glyph)
{
    static std::map<Glyph, engine::PicturePtr> made;
    // operator[] adds a null entry for a glyph not met before; the reference lets the new picture
    // go straight into the map, so a second call returns the same one.
    auto& picture = made[glyph];
    if (!picture) {
        Sketch s(128, 128);
        draw(glyph, s);
        picture = s.picture();
    }
    return picture;
}

engine::PicturePtr spinner_picture()
{
    static engine::PicturePtr picture = [] {
        Sketch s(128, 128);
        // Dot 0 sits at the right, (110, 64), full size and opaque; by dot 11 alpha is down to 1 -
        // 0.77 = 0.23 and the radius to 9 - 3.85 = 5.15, both still above zero.
        for (int i = 0; i < 12; ++i) {
            float a = float(i) * Pi / 6;
            s.set_color({ 1, 1, 1, 1.f - float(i) * 0.07f });
            s.circle({ 64 + 46 * std::cos(a), 64 + 46 * std::sin(a) }, 9.f - float(i) * 0.35f);
        }
        return s.picture();
    }();
    return picture;
}

engine::PicturePtr no_image_picture()
{
    static engine::PicturePtr picture = [] {
        Sketch s(320, 200);
        s.fill(rgb(222, 218, 210));
        s.set_color(rgb(168, 162, 152));
        s.frame({ 12, 12 }, { 308, 188 }, 6, 6);
        s.line({ 18, 18 }, { 302, 182 }, 5);
        s.line({ 302, 18 }, { 18, 182 }, 5);
        return s.picture();
    }();
    return picture;
}

engine::PicturePtr slide_placeholder()
{
    static engine::PicturePtr picture = [] {
        Sketch s(320, 180);
        s.vertical_gradient(rgb(52, 110, 120), rgb(24, 66, 74));
        s.set_color(rgb(255, 255, 255, 0.16f));
        s.frame({ 128, 58 }, { 192, 114 }, 8, 5);
        s.polygon({ { 136, 108 }, { 154, 84 }, { 170, 108 } });
        s.polygon({ { 158, 108 }, { 172, 92 }, { 186, 108 } });
        s.circle({ 176, 72 }, 5);
        return s.picture();
    }();
    return picture;
}

engine::PicturePtr icon_placeholder()
{
    static engine::PicturePtr picture = [] {
        Sketch s(128, 128);
        s.set_color(rgb(218, 232, 234));
        // The tile covers the whole canvas, so only its rounded corners stay transparent.
        s.box({ 0, 0 }, { 128, 128 }, 24);
        s.set_color(rgb(31, 95, 107, 0.55f));
        s.frame({ 28, 36 }, { 100, 92 }, 8, 7);
        s.polygon({ { 36, 86 }, { 56, 60 }, { 74, 86 } });
        s.polygon({ { 62, 86 }, { 76, 70 }, { 92, 86 } });
        s.circle({ 82, 52 }, 6);
        return s.picture();
    }();
    return picture;
}

engine::PicturePtr shade_picture()
{
    static engine::PicturePtr picture = [] {
        // A row has one colour from end to end, so 4 units of width are enough for a picture that
        // is stretched; only the 64 rows carry the fade.
        Sketch s(4, 64);
        s.vertical_gradient({ 0, 0, 0, 0 }, { 0, 0, 0, 0.5f });
        return s.picture();
    }();
    return picture;
}

engine::PicturePtr loading_backdrop()
{
    static engine::PicturePtr picture = [] {
        // A fifth of the 1080 x 1920 layout reference, so the proportions match when the picture
        // is scaled up.
        Sketch s(216, 384);
        s.vertical_gradient(rgb(38, 112, 124), rgb(17, 58, 66));
        // Far hills, near hills, then a row of cypresses along the nearest crest.
        s.set_color(rgb(255, 255, 255, 0.06f));
        // The centres lie below the 384-high canvas, so only the caps show: these crests are at
        // 470 - 170 = 300 and 500 - 180 = 320, the nearer pair's at 330 and 360.
        s.circle({ 40, 470 }, 170), s.circle({ 200, 500 }, 180);
        s.set_color(rgb(10, 40, 46, 0.35f));
        s.circle({ 150, 560 }, 230), s.circle({ -20, 600 }, 240);
        s.set_color(rgb(10, 40, 46, 0.5f));
        for (float x : { 150.f, 162.f, 176.f, 190.f }) {
            // A repeatable variation, with no random numbers: x = 150 gives 1050 mod 11 = 5 and
            // height 31, x = 190 gives 10 and height 36; heights stay from 26 to below 37.
            float h = 26 + std::fmod(x * 7.f, 11.f);
            // Subtracting half the height puts the foot, not the middle, near y = 330; the last
            // term lowers trees away from x = 170, to 335 at 150 and 190, following the hill's
            // curve.
            s.ellipse({ x, 330 - h / 2 + std::fabs(x - 170) * 0.25f }, { 4.5f, h / 2 });
        }
        return s.picture();
    }();
    return picture;
}

}
