/*
 * Checks the image codec by running known pictures through it and comparing the pixels, sizes and
 * error texts that come back. Small formula functions give the value of a pixel from its
 * coordinates, so the sample written into a file and the colour expected after decoding come from
 * one source. Fixture writers build PNG and JPG files in forms the codec's own encoders are not
 * asked for, while the round-trip tests feed encoder output straight back to the decoder. Further
 * tests damage, cut or re-label valid files and compare the refusal messages. The pixel cap and
 * the coefficient bound are settings held outside the tests, so a test that changes one affects
 * later tests until the old value is back.
 */
#include "ImageFixtures.h"

#include "engine/media/ImageCodec.h"

#include <gtest/gtest.h>

#include <limits>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using namespace engine;
using namespace media_test;

namespace {

using Rgba = std::array<int, 4>;

// Restores the pixel cap when a test that changes it ends, pass or fail.
struct CapGuard {
    // The member initializer runs before the constructor body, so this reads the old cap before
    // the new one is set. Moving the read into the body after the setter would save the wrong
    // value.
    std::uint64_t saved { image::max_pixels() };
    explicit CapGuard(std::uint64_t cap) { image::set_max_pixels(cap); }
    ~CapGuard() { image::set_max_pixels(saved); }
};

// Busy enough that swapped channels, shifted rows or a wrong pass order show up.
int red(int x, int y) { return (x * 37 + y * 11) & 255; }
// The three colour formulas differ in slope and offset, so channels disagree at nearly all pixels.
// At (2,3) they give red 107, green 137 and blue 25.
int green(int x, int y) { return (x * 5 + y * 29 + 40) & 255; }
int blue(int x, int y) { return (x * y * 3 + 7) & 255; }
int alpha(int x, int y) { return (x * 17 + y * 23 + 1) & 255; }

// Reports the first mismatch with its position and channel instead of a bare false. The size and
// buffer checks come first because the loop reads through raw pointers and relies on width *
// height * 4 bytes being there.
testing::AssertionResult same_pixels(const Bitmap& bitmap, int width, int height,
    const std::function<Rgba(int, int)>& expected, int tolerance)
{
    if (bitmap.width != width || bitmap.height != height)
        return testing::AssertionFailure() << "size " << bitmap.width << "x" << bitmap.height << ", expected "
                                           << width << "x" << height;
    if (bitmap.rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        return testing::AssertionFailure() << "buffer of " << bitmap.rgba.size() << " bytes";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba want = expected(x, y);
            const std::uint8_t* got = bitmap.pixel(x, y);
            // Each channel is held to the tolerance on its own, alpha included. With a tolerance
            // of 0 the values must be equal.
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(got[c]) - want[std::size_t(c)]) > tolerance)
                    return testing::AssertionFailure()
                        << "pixel (" << x << "," << y << ") channel " << c << " is " << int(got[c]) << ", expected "
                        << want[std::size_t(c)];
        }
    return testing::AssertionSuccess();
}

// Flattens a sample formula into the order the fixture writer is given: row by row from the top,
// left to right, with the channels of a pixel side by side. The number of channels follows from
// the colour type, so a palette or grey formula is asked for channel 0 alone.
std::vector<std::uint16_t> samples_of(const PngLayout& layout, const std::function<std::uint16_t(int, int, int)>& sample)
{
    std::vector<std::uint16_t> out;
    const int n = channels(layout.color_type);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
            for (int c = 0; c < n; ++c)
                out.push_back(sample(x, y, c));
    return out;
}

std::vector<png_color> test_palette(int count)
{
    std::vector<png_color> palette;
    // With 16 entries the first two components stay within a byte: the first climbs from 5 to 230
    // and the second falls from 250 to 55. The third is wrapped by the mask, as 3 * 91 = 273
    // becomes 17.
    for (int i = 0; i < count; ++i)
        palette.push_back({ png_byte(i * 15 + 5), png_byte(250 - i * 13), png_byte(i * 91 & 255) });
    return palette;
}

// Ten alpha entries for a sixteen-colour palette: the entries without one are opaque.
const std::vector<std::uint8_t> palette_alpha { 0, 30, 60, 90, 120, 150, 180, 210, 240, 255 };

Rgba palette_rgba(int index)
{
    const png_color c = test_palette(16)[std::size_t(index)];
    // Index 9 takes the last table entry, 255; indexes 10 to 15 have no entry and fall back to
    // 255. A decoder that leaves those pixels transparent therefore fails.
    const int a = index < int(palette_alpha.size()) ? palette_alpha[std::size_t(index)] : 255;
    return { c.red, c.green, c.blue, a };
}

// The factor 3 shifts the pattern by three entries per row, so a row read from the wrong place
// shows up. The modulo keeps the index inside the 16-entry palette.
int palette_index(int x, int y) { return (x + 3 * y) % 16; }

// 16-bit samples that scale exactly to 8 bits, except on the first column: 0x8000 there is
// mid-grey in sRGB and must come out as 128, not as the linear-light reading of it (186).
std::uint16_t wide(int x, int value) { return x == 0 ? 0x8000 : std::uint16_t(value * 257); }
// Partner of the function above: one makes the 16-bit sample, the other the 8-bit value expected
// from it. Away from column 0, a value of 200 is stored as 200 * 257 = 51400, or 0xC8C8, and must
// return as 200. The two must change together.
int narrow(int x, int value) { return x == 0 ? 128 : value; }

png_color_16 grey_key(int value)
{
    // Value initialization zeroes the fields that a grey key does not use.
    png_color_16 key {};
    key.gray = png_uint_16(value);
    return key;
}

png_color_16 rgb_key(int r, int g, int b)
{
    png_color_16 key {};
    key.red = png_uint_16(r);
    key.green = png_uint_16(g);
    key.blue = png_uint_16(b);
    return key;
}

// Yields the seven values 0, 30, up to 180. The transparent one appears where x * y % 7 is 2, for
// example at (1,2), so the picture mixes transparent and opaque pixels.
int grey_with_key(int x, int y) { return (x * y % 7) * 30; } // 60 is the transparent value

// One row of the PNG table: how to lay out the file, what to store and what must be seen. The two
// formulas are separate because stored samples can be palette indexes, 2-bit greys or 16-bit
// values, while the expectation is always 8-bit RGBA.
struct PngCase {
    const char* name;
    PngLayout layout;
    std::function<std::uint16_t(int x, int y, int channel)> sample;
    std::function<Rgba(int x, int y)> expected;
    int tolerance { 0 };
};

std::vector<PngCase> png_cases()
{
    // Sets the three fields that vary between cases; size, palette, transparency and gamma keep
    // the defaults of PngLayout unless a case fills them in.
    auto layout = [](int bit_depth, int color_type, int interlace = PNG_INTERLACE_NONE) {
        PngLayout l;
        l.bit_depth = bit_depth;
        l.color_type = color_type;
        l.interlace = interlace;
        return l;
    };
    auto rgba_sample = [](int x, int y, int c) {
        // RGB layouts share this formula: they ask for channels 0 to 2, so the alpha entry is not
        // used.
        const int v[] { red(x, y), green(x, y), blue(x, y), alpha(x, y) };
        return std::uint16_t(v[c]);
    };
    auto rgba_expected = [](int x, int y) { return Rgba { red(x, y), green(x, y), blue(x, y), alpha(x, y) }; };

    std::vector<PngCase> cases;
    cases.push_back({ "rgba 8-bit", layout(8, PNG_COLOR_TYPE_RGB_ALPHA), rgba_sample, rgba_expected });
    cases.push_back({ "rgb 8-bit", layout(8, PNG_COLOR_TYPE_RGB), rgba_sample,
        [](int x, int y) { return Rgba { red(x, y), green(x, y), blue(x, y), 255 }; } });
    {
        PngLayout l = layout(8, PNG_COLOR_TYPE_RGB);
        // Taking the key from the picture itself ensures that at least pixel (2,3) matches it,
        // with the colour (107, 137, 25).
        l.transparent = rgb_key(red(2, 3), green(2, 3), blue(2, 3));
        cases.push_back({ "rgb 8-bit with a transparent colour", l, rgba_sample, [](int x, int y) {
                             // Compares colours and not coordinates, since a key makes any pixel
                             // of that colour transparent, wherever it is. All three channels must
                             // match.
                             const bool key = red(x, y) == red(2, 3) && green(x, y) == green(2, 3) && blue(x, y) == blue(2, 3);
                             return Rgba { red(x, y), green(x, y), blue(x, y), key ? 0 : 255 };
                         } });
    }
    {
        PngLayout l = layout(8, PNG_COLOR_TYPE_PALETTE);
        l.palette = test_palette(16);
        l.palette_alpha = palette_alpha;
        cases.push_back({ "palette 8-bit with tRNS", l,
            [](int x, int y, int) { return std::uint16_t(palette_index(x, y)); },
            [](int x, int y) { return palette_rgba(palette_index(x, y)); } });
    }
    {
        // Indexes run from 0 to 15, which is just what 4 bits can hold. This layout gets no alpha
        // table, so the alpha that palette_rgba looks up has to be overwritten with 255.
        PngLayout l = layout(4, PNG_COLOR_TYPE_PALETTE);
        l.palette = test_palette(16);
        cases.push_back({ "palette 4-bit opaque", l, [](int x, int y, int) { return std::uint16_t(x * y % 16); },
            [](int x, int y) {
                Rgba c = palette_rgba(x * y % 16);
                c[3] = 255;
                return c;
            } });
    }
    cases.push_back({ "grey 8-bit", layout(8, PNG_COLOR_TYPE_GRAY), [](int x, int y, int) { return std::uint16_t(red(x, y)); },
        [](int x, int y) { return Rgba { red(x, y), red(x, y), red(x, y), 255 }; } });
    cases.push_back({ "grey 2-bit", layout(2, PNG_COLOR_TYPE_GRAY), [](int x, int y, int) { return std::uint16_t((x + y) % 4); },
        [](int x, int y) {
            // Two bits give four levels, spread over the full byte range in steps of 255 / 3 = 85.
            // At (1,1) the sample 2 must come out as 170, and the sample 3 as full white.
            const int v = (x + y) % 4 * 85;
            return Rgba { v, v, v, 255 };
        } });
    {
        PngLayout l = layout(8, PNG_COLOR_TYPE_GRAY);
        l.transparent = grey_key(60);
        cases.push_back({ "grey 8-bit with a transparent value", l,
            [](int x, int y, int) { return std::uint16_t(grey_with_key(x, y)); }, [](int x, int y) {
                // The key clears alpha only: a matching pixel is expected as (60, 60, 60, 0), with
                // its grey kept.
                const int v = grey_with_key(x, y);
                return Rgba { v, v, v, v == 60 ? 0 : 255 };
            } });
    }
    // Channel 0 holds grey and channel 1 alpha. They use different formulas so that reading the
    // pair in the wrong order is noticed.
    cases.push_back({ "grey+alpha 8-bit", layout(8, PNG_COLOR_TYPE_GRAY_ALPHA),
        [](int x, int y, int c) { return std::uint16_t(c == 0 ? green(x, y) : alpha(x, y)); },
        [](int x, int y) { return Rgba { green(x, y), green(x, y), green(x, y), alpha(x, y) }; } });
    cases.push_back({ "rgb 16-bit", layout(16, PNG_COLOR_TYPE_RGB),
        [](int x, int y, int c) {
            const int v[] { red(x, y), green(x, y), blue(x, y) };
            return wide(x, v[c]);
        },
        [](int x, int y) { return Rgba { narrow(x, red(x, y)), narrow(x, green(x, y)), narrow(x, blue(x, y)), 255 }; } });
    cases.push_back({ "rgba 16-bit", layout(16, PNG_COLOR_TYPE_RGB_ALPHA),
        [](int x, int y, int c) {
            const int v[] { red(x, y), green(x, y), blue(x, y), alpha(x, y) };
            return wide(x, v[c]);
        },
        [](int x, int y) {
            // Alpha goes through the same 16-bit to 8-bit step as the colours, so column 0 expects
            // an alpha of 128 too.
            return Rgba { narrow(x, red(x, y)), narrow(x, green(x, y)), narrow(x, blue(x, y)), narrow(x, alpha(x, y)) };
        } });
    cases.push_back({ "grey 16-bit", layout(16, PNG_COLOR_TYPE_GRAY), [](int x, int y, int) { return wide(x, blue(x, y)); },
        [](int x, int y) {
            const int v = narrow(x, blue(x, y));
            return Rgba { v, v, v, 255 };
        } });
    cases.push_back({ "grey+alpha 16-bit", layout(16, PNG_COLOR_TYPE_GRAY_ALPHA),
        [](int x, int y, int c) { return wide(x, c == 0 ? blue(x, y) : alpha(x, y)); },
        [](int x, int y) {
            const int v = narrow(x, blue(x, y));
            return Rgba { v, v, v, narrow(x, alpha(x, y)) };
        } });
    // Same samples and expectation as the plain RGBA case; only the storage order differs, so a
    // failure here alone points to the interlace passes.
    cases.push_back({ "rgba 8-bit Adam7", layout(8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7), rgba_sample, rgba_expected });
    {
        PngLayout l = layout(8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7);
        l.palette = test_palette(16);
        l.palette_alpha = palette_alpha;
        cases.push_back({ "palette with tRNS Adam7", l,
            [](int x, int y, int) { return std::uint16_t(palette_index(x, y)); },
            [](int x, int y) { return palette_rgba(palette_index(x, y)); } });
    }
    cases.push_back({ "grey 16-bit Adam7", layout(16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7),
        [](int x, int y, int) { return wide(x, red(x, y)); },
        [](int x, int y) {
            const int v = narrow(x, red(x, y));
            return Rgba { v, v, v, 255 };
        } });
    {
        // A file that says it holds linear light is brought to sRGB for display.
        PngLayout l = layout(8, PNG_COLOR_TYPE_RGB);
        l.gamma = 1.0;
        // Applies the 1/2.2 power on a 0 to 1 scale. A linear 128 becomes 255 * (128 / 255)^(1 /
        // 2.2), about 186, while 0 and 255 stay put. The case below allows a difference of 2, as
        // the decoder need not round in the same way as this formula.
        auto to_srgb = [](int v) { return int(std::lround(255.0 * std::pow(v / 255.0, 1 / 2.2))); };
        cases.push_back({ "rgb 8-bit tagged linear", l, rgba_sample,
            [to_srgb](int x, int y) { return Rgba { to_srgb(red(x, y)), to_srgb(green(x, y)), to_srgb(blue(x, y)), 255 }; },
            2 });
    }
    return cases;
}

TEST(ImageCodec, DecodesEveryPngForm)
{
    for (const PngCase& c : png_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = write_png(c.layout, samples_of(c.layout, c.sample));
        Result<Bitmap> decoded = image::decode(file);
        // An assertion is used here because the next line takes the value out of the result. It
        // ends the whole test, so later rows do not run after a failed decode, whereas a pixel
        // mismatch lets them continue.
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_TRUE(same_pixels(decoded.value(), c.layout.width, c.layout.height, c.expected, c.tolerance));
    }
}

// The output of mt19937 for a given seed is fixed by the C++ standard, so the same size and seed
// give the same picture on each run and platform.
Bitmap random_bitmap(int width, int height, unsigned seed)
{
    Bitmap bitmap(width, height);
    std::mt19937 random(seed);
    for (auto& byte : bitmap.rgba)
        byte = std::uint8_t(random());
    return bitmap;
}

TEST(ImageCodec, PngRoundTripIsExact)
{
    struct Case {
        int width, height;
    };
    // The sizes cover a single pixel, odd dimensions, and very wide and very tall shapes, where
    // mixing up width and height would be noticed.
    for (Case c : { Case { 1, 1 }, Case { 13, 11 }, Case { 300, 2 }, Case { 2, 300 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Random bytes include fully transparent pixels whose colour must survive too.
        const Bitmap original = random_bitmap(c.width, c.height, unsigned(c.width * 1000 + c.height));
        Result<Bytes> file = image::encode_png(original);
        ASSERT_TRUE(file.ok()) << file.error();
        // Guards the reads below: a PNG signature is 8 bytes long, and its first two are 0x89 and
        // 'P'.
        ASSERT_GE(file->size(), 8u);
        EXPECT_EQ(file->at(0), 0x89);
        EXPECT_EQ(file->at(1), 'P');
        Result<Bitmap> decoded = image::decode(file.value());
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        EXPECT_TRUE(decoded->rgba == original.rgba);
    }
}

// A photo-like picture: smooth gradients, which is what JPG keeps well.
Bitmap gradient(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            // Width and height must be at least 2, or this divides by zero. The scaling makes the
            // ramp reach 255 in the last column: at width 64, column 32 gives 32 * 255 / 63 = 129.
            p[0] = std::uint8_t(x * 255 / (width - 1));
            p[1] = std::uint8_t(y * 255 / (height - 1));
            // The sine swings between 28 and 228, so the value fits a byte without wrapping.
            p[2] = std::uint8_t(128 + 100 * std::sin((x + y) / 9.0));
            p[3] = std::uint8_t(x * 3 + y); // dropped by the encoder
        }
    return bitmap;
}

struct Difference {
    double mean { 0 };
    int max { 0 };
};

// Both bitmaps must have the same size and not be empty: the loop indexes the second by the length
// of the first, and the mean divides by the number of colour bytes.
Difference colour_difference(const Bitmap& a, const Bitmap& b)
{
    Difference d;
    long total = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        // Skips alpha, which JPG does not store; the test checks it separately.
        if (i % 4 == 3)
            continue;
        const int delta = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        total += delta;
        d.max = std::max(d.max, delta);
    }
    // Three of each four bytes are counted: a 64x48 picture has 12288 bytes, so the divisor is
    // 9216.
    d.mean = double(total) / double(a.rgba.size() / 4 * 3);
    return d;
}

TEST(ImageCodec, JpgRoundTripStaysClose)
{
    struct Case {
        int quality;
        double mean;
        int max;
    };
    const Bitmap original = gradient(64, 48);
    // The mean limit catches a general shift in colour and the maximum catches single bad pixels.
    // Both are tighter at quality 95, where less is lost.
    for (Case c : { Case { 75, 3.0, 40 }, Case { 95, 1.5, 16 } }) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        // The 75 case leaves the argument out, so it holds the encoder's default quality to these
        // limits.
        Result<Bytes> file = c.quality == 75 ? image::encode_jpg(original) : image::encode_jpg(original, c.quality);
        ASSERT_TRUE(file.ok()) << file.error();
        Result<Bitmap> decoded = image::decode(file.value());
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        ASSERT_EQ(decoded->width, 64);
        ASSERT_EQ(decoded->height, 48);
        const Difference d = colour_difference(original, decoded.value());
        EXPECT_LT(d.mean, c.mean);
        EXPECT_LE(d.max, c.max);
        // Visits bytes 3, 7, 11 and so on. The source had a varying alpha, so 255 throughout shows
        // that the decoder fills in opaque pixels.
        for (std::size_t i = 3; i < decoded->rgba.size(); i += 4)
            ASSERT_EQ(decoded->rgba[i], 255) << "alpha at byte " << i;
    }
}

TEST(ImageCodec, JpgQualityReachesTheEncoder)
{
    // Noise is hard to compress, so the quality setting has a large effect on file size. That
    // makes the factor of two below a clear sign that the argument is used.
    const Bitmap noisy = random_bitmap(64, 64, 7);
    Result<Bytes> low = image::encode_jpg(noisy, 20);
    Result<Bytes> high = image::encode_jpg(noisy, 95);
    ASSERT_TRUE(low.ok() && high.ok());
    EXPECT_LT(low->size() * 2, high->size());
    // Out-of-range qualities are clamped, not refused.
    for (int quality : { -5, 0, 101, 1000 }) {
        Result<Bytes> file = image::encode_jpg(noisy, quality);
        ASSERT_TRUE(file.ok()) << quality << ": " << file.error();
        EXPECT_TRUE(image::decode(file.value()).ok());
    }
}

// Four flat quadrants of 16x16, aligned with the MCUs so chroma subsampling does not blur them.
struct Quadrants {
    // Order is top left, top right, bottom left, bottom right. For example (20,5) gives index 1
    // and (20,20) gives index 3. Coordinates must stay within 0 to 31: x = 32 would land in the
    // wrong quadrant and y = 32 past the array.
    std::array<Rgba, 4> colours;
    Rgba at(int x, int y) const { return colours[std::size_t((y / 16) * 2 + x / 16)]; }
};

TEST(ImageCodec, DecodesEveryJpgForm)
{
    const Quadrants colour { { Rgba { 200, 30, 40, 255 }, Rgba { 20, 180, 60, 255 }, Rgba { 30, 40, 220, 255 },
        Rgba { 240, 240, 240, 255 } } };
    const Quadrants grey { { Rgba { 0, 0, 0, 255 }, Rgba { 90, 90, 90, 255 }, Rgba { 170, 170, 170, 255 },
        Rgba { 255, 255, 255, 255 } } };
    // Inverted CMYK: (255, 255, 255, 128) is no ink with half black, so mid-grey.
    const Quadrants cmyk_stored { { Rgba { 200, 30, 40, 255 }, Rgba { 255, 255, 255, 128 }, Rgba { 255, 0, 255, 255 },
        Rgba { 255, 255, 255, 255 } } };
    // Each visible channel is the stored one times the fourth, divided by 255: 255 * 128 / 255 =
    // 128 in the second quadrant. The others store 255 there, so their colours stay as they are.
    const Quadrants cmyk_seen { { Rgba { 200, 30, 40, 255 }, Rgba { 128, 128, 128, 255 }, Rgba { 255, 0, 255, 255 },
        Rgba { 255, 255, 255, 255 } } };

    struct Case {
        const char* name;
        int components;
        JpgMode mode;
        // Stored and seen are kept apart for the CMYK row, where the fourth component is black and
        // not alpha. They are references, so the quadrants must outlive the table.
        const Quadrants& stored;
        const Quadrants& seen;
    };
    const Case cases[] {
        { "rgb baseline", 3, JpgMode::Baseline, colour, colour },
        { "rgb progressive", 3, JpgMode::Progressive, colour, colour },
        { "grey baseline", 1, JpgMode::Baseline, grey, grey },
        { "grey progressive", 1, JpgMode::Progressive, grey, grey },
        { "cmyk", 4, JpgMode::Baseline, cmyk_stored, cmyk_seen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Interleaved samples, 32 * 32 * components in number. For three components the fourth
        // value of the colour is left out.
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int i = 0; i < c.components; ++i)
                    samples.push_back(std::uint8_t(c.stored.at(x, y)[std::size_t(c.components == 1 ? 0 : i)]));
        const Bytes file = write_jpg(32, 32, c.components, c.mode, samples);
        Result<Bitmap> decoded = image::decode(file);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_TRUE(same_pixels(decoded.value(), 32, 32, [&](int x, int y) { return c.seen.at(x, y); }, 6));
    }
}

// Takes the bytes by value, so callers can cut one file at several places and keep the original
// whole.
Bytes truncated(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes with_random_tail(Bytes head, std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < count; ++i)
        head.push_back(std::uint8_t(random()));
    return head;
}

// Noise barely shrinks, so the 40 * 30 * 4 = 4800 raw bytes make up most of the file. Cutting it
// in half therefore lands in pixel data, not in a header.
Bytes sample_png() { return image::encode_png(random_bitmap(40, 30, 3)).value(); }
Bytes sample_jpg() { return image::encode_jpg(gradient(40, 30)).value(); }

// Offset of the first byte after the last IDAT chunk (its CRC included).
std::size_t png_pixels_end(const Bytes& file)
{
    std::size_t end = 0;
    // Starts after the 8-byte signature and needs 8 readable bytes for the length and type of a
    // chunk.
    for (std::size_t i = 8; i + 8 <= file.size();) {
        const std::size_t length = std::size_t(file[i]) << 24 | std::size_t(file[i + 1]) << 16
            | std::size_t(file[i + 2]) << 8 | file[i + 3];
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, hence 12 plus the
        // length. IHDR starts at 8 with 13 data bytes, so the next chunk starts at 33.
        const std::size_t next = i + 12 + length;
        if (std::equal(file.begin() + long(i) + 4, file.begin() + long(i) + 8, "IDAT"))
            end = next;
        i = next;
    }
    // Stays 0 when no IDAT is found, which the truncation test rules out before it relies on the
    // offset.
    return end;
}

TEST(ImageCodec, CorruptInputGivesAnError)
{
    const Bytes png = sample_png();
    const Bytes jpg = sample_jpg();
    Bytes png_flipped = png;
    // The 4 bytes before the end offset are the CRC, so going back 20 reaches the data as long as
    // the last IDAT holds at least 16 bytes. XOR with a nonzero value is sure to change the byte.
    png_flipped[png_pixels_end(png) - 20] ^= 0x5a; // inside the pixel data: the CRC no longer matches
    const Bytes gif { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0 };

    struct Case {
        const char* name;
        Bytes bytes;
        // The start of the message tells which stage refused the file: a format prefix means the
        // signature was recognised, the general text means it was not.
        std::string message_start;
    };
    // The cut at 20 falls inside IHDR: signature, length and type take 16 bytes, so the width is
    // complete and the height is gone. The single byte 0x89 begins a PNG signature but is too
    // short to count as one.
    const Case cases[] {
        { "empty", {}, "not a PNG or JPG image" },
        { "one byte", { 0x89 }, "not a PNG or JPG image" },
        { "gif", gif, "not a PNG or JPG image" },
        { "random bytes", with_random_tail({}, 4096, 11), "not a PNG or JPG image" },
        { "png signature only", truncated(png, 8), "PNG: " },
        { "png signature and random bytes", with_random_tail(truncated(png, 8), 4096, 12), "PNG: " },
        { "png cut inside the header", truncated(png, 20), "PNG: " },
        { "png cut in half", truncated(png, png.size() / 2), "PNG: " },
        { "png with a flipped pixel byte", png_flipped, "PNG: " },
        { "jpg signature only", truncated(jpg, 3), "JPG: " },
        { "jpg signature and random bytes", with_random_tail(truncated(jpg, 3), 4096, 13), "JPG: " },
        { "jpg cut after the scan header", truncated(jpg, jpg_segment_end(jpg, 0xda)), "JPG: " },
        { "jpg cut in half", truncated(jpg, jpg.size() / 2), "JPG: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<Bitmap> decoded = image::decode(c.bytes);
        ASSERT_FALSE(decoded.ok());
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that does not scan the whole message.
        EXPECT_EQ(decoded.error().rfind(c.message_start, 0), 0u) << decoded.error();
    }
}

// A download that stopped early must never pass for a picture, wherever it stopped.
TEST(ImageCodec, EveryTruncationBeforeTheEndOfThePixelsIsRefused)
{
    struct Case {
        const char* name;
        Bytes file;
        // Exclusive limit: cuts from 0 up to one byte less are tried. Nothing is asserted about
        // cuts at or after it, where the pixels are complete and only closing data is lost.
        std::size_t pixels_end;
    };
    const Bytes png = sample_png();
    const Bytes baseline = sample_jpg();
    const Bytes progressive = write_jpg(32, 32, 1, JpgMode::Progressive, std::vector<std::uint8_t>(32 * 32, 77), 90);
    const Case cases[] {
        { "png", png, png_pixels_end(png) },
        { "baseline jpg", baseline, baseline.size() - 2 }, // all but the end marker
        { "progressive jpg", progressive, progressive.size() - 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.pixels_end, 0u);
        for (std::size_t size = 0; size < c.pixels_end; ++size) {
            Result<Bitmap> decoded = image::decode(truncated(c.file, size));
            ASSERT_FALSE(decoded.ok()) << "accepted the first " << size << " of " << c.file.size() << " bytes";
        }
        // Shows that the refusals above came from the cuts and not from a file that was bad to
        // begin with.
        EXPECT_TRUE(image::decode(c.file).ok());
    }
}

TEST(ImageCodec, PixelCapIsCheckedOnTheHeader)
{
    // Relies on earlier tests having put the default cap back. The same check at the end shows
    // that the guards below did so too.
    EXPECT_EQ(image::max_pixels(), 64'000'000u);

    auto png_of = [](int w, int h) { return image::encode_png(random_bitmap(w, h, 5)).value(); };
    auto jpg_of = [](int w, int h) { return image::encode_jpg(random_bitmap(w, h, 5)).value(); };
    auto jpg_header_of = [&](int w, int h) {
        const Bytes file = jpg_of(w, h);
        return truncated(file, jpg_segment_end(file, 0xda));
    };
    // A small valid file whose frame header is made to announce a huge size.
    auto jpg_announcing = [&](int w, int h) {
        Bytes file = jpg_of(8, 8);
        // SOF0: FF C0, length (2), precision (1), height (2), width (2), then the components.
        const std::size_t sof = jpg_segment_start(file, 0xc0);
        file.at(sof + 5) = std::uint8_t(h >> 8);
        file.at(sof + 6) = std::uint8_t(h & 0xff);
        file.at(sof + 7) = std::uint8_t(w >> 8);
        file.at(sof + 8) = std::uint8_t(w & 0xff);
        return file;
    };

    struct Case {
        const char* name;
        std::uint64_t cap;
        Bytes file;
        std::string error; // empty: decodes
    };
    // The cap is inclusive: 10x10 is exactly 100 and decodes, 10x11 is 110 and does not. With a
    // cap of 1000 the 400 pixels of the bare header pass, and the error becomes the missing data
    // instead.
    const Case cases[] {
        { "png over the cap", 100, png_of(20, 20), "image of 20x20 exceeds the cap of 100 pixels" },
        { "jpg over the cap", 100, jpg_of(20, 20), "image of 20x20 exceeds the cap of 100 pixels" },
        { "png one row over", 100, png_of(10, 11), "image of 10x11 exceeds the cap of 100 pixels" },
        { "png at the cap", 100, png_of(10, 10), "" },
        { "jpg at the cap", 100, jpg_of(10, 10), "" },
        // Without pixel data behind the header, only a check made before decoding gives the cap message.
        { "png header only", 100, png_header_only(20, 20), "image of 20x20 exceeds the cap of 100 pixels" },
        { "jpg header only", 100, jpg_header_of(20, 20), "image of 20x20 exceeds the cap of 100 pixels" },
        { "png header under the cap", 1000, png_header_only(20, 20), "PNG: the data ends early" },
        { "png announcing 10 gigapixels", 64'000'000, png_header_only(100'000, 100'000),
            "image of 100000x100000 exceeds the cap of 64000000 pixels" },
        { "jpg announcing 4 gigapixels", 64'000'000, jpg_announcing(65'000, 65'000),
            "image of 65000x65000 exceeds the cap of 64000000 pixels" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set after the table is built, so the files above were encoded under the default cap. The
        // guard lives for one pass of the loop and also restores the cap when an assertion leaves
        // the test early.
        CapGuard guard(c.cap);
        Result<Bitmap> decoded = image::decode(c.file);
        if (c.error.empty()) {
            EXPECT_TRUE(decoded.ok()) << decoded.error();
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
    EXPECT_EQ(image::max_pixels(), 64'000'000u);
}

TEST(ImageCodec, JpgOfSeveralScansIsRefusedWhenItsCoefficientsPassTheBound)
{
    EXPECT_EQ(image::max_jpg_coefficient_bytes(), std::uint64_t(64) << 20);
    // Flat files: a few KB each, however many blocks they announce.
    auto jpg = [](int side, int components, JpgMode mode) {
        // The flat value keeps the files small. The product is computed as int and then widened;
        // the largest use, 1024 * 1024 * 3 = 3145728, fits easily.
        return write_jpg(side, side, components, mode, std::vector<std::uint8_t>(std::size_t(side * side * components), 90), 75);
    };
    struct Case {
        const char* name;
        Bytes file;
        DecodeTarget target;
        std::string error; // empty: decodes
    };
    // Bound 1 MB; 4:4:4, so a component of a side of n has (n / 8)^2 blocks of 128 bytes.
    const Case cases[] {
        { "progressive under the bound", jpg(400, 3, JpgMode::Progressive), {}, "" },
        { "progressive over it", jpg(480, 3, JpgMode::Progressive), {},
            "JPG: 480x480 in progressive scans needs 1350 KB of coefficients, over the bound of 1024 KB" },
        { "progressive over it, asked small", jpg(480, 3, JpgMode::Progressive), { 16, 16, 0 },
            "JPG: 480x480 in progressive scans needs 1350 KB of coefficients, over the bound of 1024 KB" },
        { "grey progressive over it", jpg(1024, 1, JpgMode::Progressive), {},
            "JPG: 1024x1024 in progressive scans needs 2048 KB of coefficients, over the bound of 1024 KB" },
        { "components in scans of their own", jpg(480, 3, JpgMode::SeparateScans), {},
            "JPG: 480x480 in separate scans needs 1350 KB of coefficients, over the bound of 1024 KB" },
        { "one scan keeps no coefficients", jpg(1024, 3, JpgMode::Baseline), {}, "" },
    };
    const std::uint64_t saved = image::max_jpg_coefficient_bytes();
    image::set_max_jpg_coefficient_bytes(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows that the file size gives no warning: less than 64 KB of input can call for
        // megabytes of coefficients.
        EXPECT_LT(c.file.size(), 64u * 1024);
        Result<Bitmap> decoded = image::decode(c.file, c.target);
        if (c.error.empty()) {
            EXPECT_TRUE(decoded.ok()) << decoded.error();
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error(), c.error);
            // The header alone still reads: the bound is about decoding.
            EXPECT_TRUE(image::probe(c.file).ok());
            // Converting to another format is held to the same bound as a plain decode.
            EXPECT_FALSE(image::transcode(c.file, ImageFormat::Png).ok());
        }
    }
    // No bound at all: nothing refused, libjpeg's own limit included.
    image::set_max_jpg_coefficient_bytes(std::numeric_limits<std::uint64_t>::max());
    // Index 1 is the 480x480 progressive file that was refused above, so the order of the table
    // matters here.
    EXPECT_TRUE(image::decode(cases[1].file).ok());
    image::set_max_jpg_coefficient_bytes(saved);
}

TEST(ImageCodec, EncodersRefuseBitmapsWithoutPixels)
{
    Bitmap short_buffer(4, 4);
    // A 4x4 bitmap needs 64 bytes; with 10 the dimensions look valid and only the buffer length
    // gives it away.
    short_buffer.rgba.resize(10);
    Bitmap negative;
    negative.width = -3;
    negative.height = 2;
    struct Case {
        const char* name;
        Bitmap bitmap;
    };
    // Each entry breaks a different condition: no size at all, one zero dimension, a negative
    // dimension, and a buffer that does not match the size. Both encoders must refuse all four
    // with an error under their own prefix.
    const Case cases[] { { "empty", Bitmap() }, { "zero height", Bitmap(5, 0) }, { "negative width", negative },
        { "buffer too short", short_buffer } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<Bytes> png = image::encode_png(c.bitmap);
        Result<Bytes> jpg = image::encode_jpg(c.bitmap);
        ASSERT_FALSE(png.ok());
        ASSERT_FALSE(jpg.ok());
        EXPECT_EQ(png.error().rfind("PNG: ", 0), 0u) << png.error();
        EXPECT_EQ(jpg.error().rfind("JPG: ", 0), 0u) << jpg.error();
    }
}

}
