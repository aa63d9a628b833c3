/*
 * Checks decoding to a reduced size, from the size chosen for a target to the colours that come
 * out, along with cut files and conversion between PNG and JPG. The pictures are four flat
 * quadrants, so the mean and the colour at a given point follow from a small table and need no
 * reference image. Samples are generated, written by the fixture writers, decoded by the codec
 * under test and compared as bitmaps. PNG results are held to tight bounds, JPG results to looser
 * ones, since that format is lossy.
 */
#include "ImageFixtures.h"

#include "engine/media/AreaReducer.h"
#include "engine/media/ImageCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

using namespace engine;
using namespace media_test;

namespace {

// Four quadrants of plain colours, so both the mean and where each colour went can be checked
// after a reduction.
constexpr std::array<std::array<int, 3>, 4> quadrant_colours { { { 200, 30, 40 }, { 20, 180, 60 }, { 30, 40, 220 }, { 240, 230, 20 } } };

// Bit 0 is the right half and bit 1 the lower half, which is also the order of the colour table.
// An odd width gives the left half the extra column: of 301 columns, x = 150 is still left (300 <
// 301) and x = 151 is right.
int quadrant(int x, int y, int width, int height) { return (x * 2 >= width ? 1 : 0) + (y * 2 >= height ? 2 : 0); }

std::vector<std::uint8_t> quadrant_samples(int width, int height)
{
    std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * 3);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                samples[i++] = std::uint8_t(quadrant_colours[std::size_t(quadrant(x, y, width, height))][std::size_t(c)]);
    return samples;
}

Bytes quadrant_png(int width, int height, int interlace = PNG_INTERLACE_NONE)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.color_type = PNG_COLOR_TYPE_RGB;
    layout.interlace = interlace;
    auto bytes = quadrant_samples(width, height);
    // The writer takes 16-bit samples for any depth, so the bytes are widened; they stay within 0
    // to 255, as the layout's default depth of 8 needs.
    return write_png(layout, std::vector<std::uint16_t>(bytes.begin(), bytes.end()));
}

Bytes quadrant_jpg(int width, int height) { return write_jpg(width, height, 3, JpgMode::Baseline, quadrant_samples(width, height), 92); }

// Plain mean of each channel, not weighted by alpha. The bitmap must hold at least one pixel,
// since the count is the divisor.
std::array<double, 4> mean(const Bitmap& bitmap)
{
    std::array<double, 4> sum {};
    for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            sum[c] += bitmap.rgba[i + c];
    const double n = double(bitmap.rgba.size() / 4);
    for (auto& s : sum)
        s /= n;
    return sum;
}

}

TEST(ScaledDecode, SizeForATargetCoversTheFrameAndNeverGrows)
{
    // The scale is the larger of the two side ratios, a target side of 0 asks for nothing, and the
    // result is limited to the source size and to max_side. So 512 x 256 for { 0, 128 } halves to
    // 256 x 128, while 8000 x 2000 for 4000 x 4000 would have to grow, and the cap of 2048 brings
    // it to 2048 x 512.
    struct Case {
        int width, height;
        DecodeTarget target;
        image::Size expected;
    } cases[] = {
        { 4000, 3000, { 128, 128 }, { 171, 128 } },
        { 3000, 4000, { 128, 128 }, { 128, 171 } },
        { 512, 512, { 128, 128 }, { 128, 128 } },
        { 512, 256, { 128, 0 }, { 128, 64 } },
        { 512, 256, { 0, 128 }, { 256, 128 } },
        { 100, 80, { 128, 128 }, { 100, 80 } },      // never enlarged
        { 8000, 2000, { 0, 0, 2048 }, { 2048, 512 } }, // the long side capped
        { 8000, 2000, { 4000, 4000, 2048 }, { 2048, 512 } },
        { 640, 480, {}, { 640, 480 } },
        { 7990, 7990, { 1, 1 }, { 1, 1 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image::decoded_size(c.width, c.height, c.target), c.expected)
            << c.width << "x" << c.height << " for " << c.target.width << "x" << c.target.height << " max " << c.target.max_side;
    }
}

TEST(ScaledDecode, LargePngAndJpgDecodeStraightToTheTarget)
{
    const int width = 4000, height = 3000;
    struct Case {
        const char* name;
        Bytes file;
        ImageFormat format;
        // Allowed distance in levels of 255; it is wider for JPG because that format already
        // changes colours when written.
        int tolerance;
    } cases[] = {
        { "png", quadrant_png(width, height), ImageFormat::Png, 1 },
        { "jpg", quadrant_jpg(width, height), ImageFormat::Jpg, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = image::probe(c.file);
        ASSERT_TRUE(info.ok()) << info.error();
        // Probing reports the size stored in the file, whatever target a later decode asks for.
        EXPECT_EQ(info->width, width);
        EXPECT_EQ(info->height, height);
        EXPECT_EQ(info->format, c.format);

        auto decoded = image::decode(c.file, { 128, 128 });
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        ASSERT_EQ(decoded->width, 171);
        ASSERT_EQ(decoded->height, 128);
        const auto m = mean(decoded.value());
        for (std::size_t ch = 0; ch < 3; ++ch) {
            // The quadrants have equal areas, so the mean is a quarter of each colour: for red
            // (200 + 20 + 30 + 240) / 4 = 122.5.
            double want = 0;
            for (const auto& q : quadrant_colours)
                want += q[ch] / 4.0;
            EXPECT_NEAR(m[ch], want, c.tolerance + 1.5) << "channel " << ch;
        }
        EXPECT_EQ(m[3], 255);
        // Away from the seams each quadrant keeps its own colour.
        const int probes[4][2] = { { 20, 20 }, { 150, 20 }, { 20, 108 }, { 150, 108 } };
        for (int q = 0; q < 4; ++q) {
            const std::uint8_t* p = decoded->pixel(probes[q][0], probes[q][1]);
            for (std::size_t ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(p[ch], quadrant_colours[std::size_t(q)][ch], c.tolerance) << "quadrant " << q;
        }
    }
}

TEST(ScaledDecode, ReductionWeighsColourByAlpha)
{
    // A transparent red pixel beside an opaque blue one: the red must not tint the result.
    PngLayout layout;
    layout.width = 2;
    layout.height = 1;
    auto file = write_png(layout, { 255, 0, 0, 0, 0, 0, 255, 255 });
    // A width of 1 with a free height turns the 2 x 1 picture into a single pixel, the blend of
    // both.
    auto decoded = image::decode(file, { 1, 0 });
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->width, 1);
    const std::uint8_t* p = decoded->pixel(0, 0);
    // Red is (255 * 0 + 0 * 255) / 255 = 0; a plain average would give about 128. Alpha itself is
    // averaged plainly: 127.5, rounded to 128.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 128);
}

TEST(ScaledDecode, InterlacedPngReducesLikeAPlainOne)
{
    auto plain = image::decode(quadrant_png(301, 203), { 40, 40 });
    auto interlaced = image::decode(quadrant_png(301, 203, PNG_INTERLACE_ADAM7), { 40, 40 });
    ASSERT_TRUE(plain.ok()) << plain.error();
    ASSERT_TRUE(interlaced.ok()) << interlaced.error();
    // 301 * 40 / 203 is 59.3; it is rounded up, so that the result still covers the frame.
    EXPECT_EQ(plain->width, 60);
    EXPECT_EQ(plain->height, 40);
    EXPECT_EQ(interlaced->width, plain->width);
    // Adam7 delivers the picture in passes instead of top to bottom, yet the reduced pixels have
    // to match byte for byte.
    EXPECT_EQ(interlaced->rgba, plain->rgba);
}

TEST(ScaledDecode, DamagedFileFailsAtAnySize)
{
    const Bytes files[] = { quadrant_png(400, 300), quadrant_jpg(400, 300) };
    for (const Bytes& whole : files) {
        // Keeps the first two thirds. A small target must not hide the missing end, and decoding
        // the whole file below shows that the cut is what makes it fail.
        Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
        EXPECT_FALSE(image::decode(cut, { 16, 16 }).ok());
        EXPECT_TRUE(image::decode(whole, { 16, 16 }).ok());
    }
}

TEST(ScaledDecode, TranscodingKeepsTheFullPicture)
{
    const Bytes png = quadrant_png(640, 480);
    const Bytes interlaced = quadrant_png(64, 48, PNG_INTERLACE_ADAM7);
    const Bytes jpg = quadrant_jpg(640, 480);
    struct Case {
        const char* name;
        const Bytes* from;
        ImageFormat to;
        // Mean difference per byte. It is 0 wherever the output is PNG, even from a JPG, because
        // the comparison starts from the decoded source and PNG loses nothing.
        double tolerance;
    } cases[] = {
        { "jpg to png", &jpg, ImageFormat::Png, 0 },
        { "png to jpg", &png, ImageFormat::Jpg, 2 },
        { "png to png", &png, ImageFormat::Png, 0 },
        { "interlaced png to png", &interlaced, ImageFormat::Png, 0 },
        { "jpg to jpg", &jpg, ImageFormat::Jpg, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = image::transcode(*c.from, c.to);
        ASSERT_TRUE(out.ok()) << out.error();
        auto info = image::probe(out.value());
        ASSERT_TRUE(info.ok()) << info.error();
        EXPECT_EQ(info->format, c.to);
        auto original = image::decode(*c.from);
        auto again = image::decode(out.value());
        ASSERT_TRUE(original.ok() && again.ok());
        // Equal sizes are asserted first because the loop below uses one index for both pixel
        // arrays.
        ASSERT_EQ(again->width, original->width);
        ASSERT_EQ(again->height, original->height);
        // A lossy step rings at the quadrants' seams; on average it stays close.
        double difference = 0;
        for (std::size_t i = 0; i < original->rgba.size(); ++i)
            difference += std::abs(int(original->rgba[i]) - int(again->rgba[i]));
        EXPECT_LE(difference / double(original->rgba.size()), c.tolerance);
    }
    // Half a JPG, and then three bytes that are no image: both must end in an error, not in a
    // partial picture.
    Bytes cut(jpg.begin(), jpg.begin() + std::ptrdiff_t(jpg.size() / 2));
    EXPECT_FALSE(image::transcode(cut, ImageFormat::Png).ok());
    EXPECT_FALSE(image::transcode(Bytes { 1, 2, 3 }, ImageFormat::Png).ok());
}
