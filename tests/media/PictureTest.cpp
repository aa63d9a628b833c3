#include "engine/media/Picture.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;

namespace {

TEST(Picture, RuleCoversTheWholeBitmapWithACentredPivot)
{
    struct Case {
        int width, height;
    };
    for (Case c : { Case { 640, 480 }, Case { 1, 1 }, Case { 3, 1000 }, Case { 0, 0 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Bitmap bitmap(c.width, c.height);
        if (!bitmap.empty())
            bitmap.pixel(c.width - 1, c.height - 1)[0] = 42;
        PicturePtr picture = Picture::from_bitmap(std::move(bitmap), "data/foto.jpg");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->rect(), (PictureRect { 0, 0, float(c.width), float(c.height) }));
        EXPECT_EQ(picture->pivot(), (Vec2 { 0.5f, 0.5f }));
        EXPECT_EQ(picture->pixels_per_unit(), 100.0f);
        EXPECT_EQ(picture->width(), float(c.width));
        EXPECT_EQ(picture->height(), float(c.height));
        EXPECT_EQ(picture->source(), "data/foto.jpg");
        EXPECT_EQ(picture->bitmap().width, c.width);
        EXPECT_EQ(picture->bitmap().height, c.height);
        if (c.width > 0) {
            EXPECT_EQ(picture->bitmap().pixel(c.width - 1, c.height - 1)[0], 42);
        }
    }
}

TEST(Picture, EveryPictureHasItsOwnNonZeroSerial)
{
    std::set<std::uint64_t> serials;
    std::uint64_t previous = 0;
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t serial = Picture::from_bitmap(Bitmap(2, 2))->serial();
        EXPECT_NE(serial, 0u);
        EXPECT_GT(serial, previous);
        previous = serial;
        serials.insert(serial);
    }
    EXPECT_EQ(serials.size(), 50u);
}

}
