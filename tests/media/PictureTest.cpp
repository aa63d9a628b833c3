/*
 * Checks that a picture keeps one image rectangle while the pixels behind it come and go: decoded
 * larger when shown larger, given up under a memory budget, decoded again when shown. Decoders
 * that count their calls stand in for files, so a test can tell a new decode from kept pixels.
 * Without a frame loop the decode happens inside show_at; with a loop's budget it runs in the
 * background and its result arrives in run_frame. A budget tells age by its new_frame calls, so
 * the tests advance frames between showing a picture and expecting it to go.
 */
#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/media/Picture.h"
#include "engine/media/PictureBudget.h"

#include <gtest/gtest.h>

#include <atomic>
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
        // Marking the last pixel shows that the contents survive the move into the picture, right
        // to the far corner; the 0 x 0 case has no pixel to mark.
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
        // The picture dies at the end of this statement, so its memory may be used again for the
        // next one; the serial still has to rise.
        const std::uint64_t serial = Picture::from_bitmap(Bitmap(2, 2))->serial();
        EXPECT_NE(serial, 0u);
        EXPECT_GT(serial, previous);
        previous = serial;
        serials.insert(serial);
    }
    EXPECT_EQ(serials.size(), 50u);
}

}

namespace {

// A picture of a width x height "file" whose decoder counts its calls and fills every pixel
// with the target's width, so a test sees which decode made the pixels.
struct FilePicture {
    // Shared with the decoder, so the count stays valid when a vector of these objects grows and
    // moves them.
    std::shared_ptr<int> decodes = std::make_shared<int>(0);
    PicturePtr picture;

    // The first decode runs right here, so `decodes` starts at 1 and one reload makes it 2.
    FilePicture(int width, int height, DecodeTarget target, PictureBudget* budget = nullptr)
    {
        auto count = decodes;
        auto decoder = [count, width, height](DecodeTarget t) -> Result<Bitmap> {
            ++*count;
            const image::Size size = image::decoded_size(width, height, t);
            Bitmap b(size.width, size.height);
            // Cut to eight bits: a width of 400 is stored as 144.
            for (std::size_t i = 0; i < b.rgba.size(); ++i)
                b.rgba[i] = std::uint8_t(size.width);
            return b;
        };
        auto first = decoder(target);
        picture = Picture::from_decoded(width, height, std::move(first).value(), target, decoder, "file");
        // Joining can already cost the picture its pixels if the budget is over its limit.
        if (budget)
            picture->join(*budget);
    }
};


}

TEST(Picture, KeepsTheImageRectangleWhateverItsPixels)
{
    // The decoded size has to cover the target, so the larger ratio counts: 128 / 3000 against 128
    // / 4000, giving 128 high and 4000 * 128 / 3000 = 170.7, rounded up to 171, wide.
    FilePicture file(4000, 3000, { 128, 128 });
    const PicturePtr& p = file.picture;
    EXPECT_EQ(p->rect(), (PictureRect { 0, 0, 4000, 3000 }));
    EXPECT_EQ(p->decoded_width(), 171);
    EXPECT_EQ(p->decoded_height(), 128);

    // Shown at about the size decoded: nothing happens. Shown larger: decoded again, same object.
    p->show_at(160, 120);
    EXPECT_EQ(*file.decodes, 1);
    p->show_at(400, 300);
    EXPECT_EQ(*file.decodes, 2);
    EXPECT_EQ(p->decoded_width(), 400);
    EXPECT_EQ(p->decoded_height(), 300);
    EXPECT_EQ(p->rect(), (PictureRect { 0, 0, 4000, 3000 }));
    // Shown smaller again: the larger pixels stay.
    p->show_at(100, 75);
    EXPECT_EQ(*file.decodes, 2);
    EXPECT_EQ(p->decoded_width(), 400);

    // A cap on the long side holds whatever the frame asks.
    FilePicture map(8000, 4000, { 0, 0, 2048 });
    map.picture->show_at(20000, 10000);
    EXPECT_EQ(map.picture->decoded_width(), 2048);
}

TEST(Picture, BudgetGivesUpTheLeastRecentlyShownFirstAndSparesWhatIsOnScreen)
{
    // Four bytes a pixel make 40,000 bytes a picture. The limit below is 140,000: three fit, a
    // fourth makes 160,000, and giving up one is enough.
    const std::size_t one = 100 * 100 * 4;
    auto shared = std::make_shared<PictureBudget>();
    PictureBudget& budget = *shared;
    budget.set_limit(3 * one + one / 2);
    std::vector<FilePicture> files;
    for (int i = 0; i < 3; ++i)
        files.emplace_back(100, 100, DecodeTarget {}, &budget);
    EXPECT_EQ(budget.decoded_bytes(), 3 * one);

    // The frames place the first picture's last showing later than that of the second and third,
    // which have not been shown since they were made.
    budget.new_frame();
    files[0].picture->show_at(100, 100); // on screen now
    budget.new_frame();
    files.emplace_back(100, 100, DecodeTarget {}, &budget);
    // Over the limit: the oldest picture off screen (the second) went, not the one just shown.
    EXPECT_FALSE(files[0].picture->bitmap().empty());
    EXPECT_TRUE(files[1].picture->bitmap().empty());
    EXPECT_FALSE(files[2].picture->bitmap().empty());
    EXPECT_FALSE(files[3].picture->bitmap().empty());
    EXPECT_EQ(files[1].picture->rect(), (PictureRect { 0, 0, 100, 100 }));

    // Shown again: decoded from its file, the same object.
    Picture* same = files[1].picture.get();
    // After two frames with nothing shown, no picture counts as on screen, so one of the other
    // three can make room when the second comes back.
    budget.new_frame();
    budget.new_frame();
    files[1].picture->show_at(100, 100);
    EXPECT_EQ(files[1].picture.get(), same);
    // One decode when it was made and one for coming back.
    EXPECT_EQ(*files[1].decodes, 2);
    EXPECT_FALSE(files[1].picture->bitmap().empty());
    EXPECT_LE(budget.decoded_bytes(), 3 * one + one / 2);

    // A picture without a file keeps its pixels whatever the budget.
    budget.set_limit(0);
    PicturePtr plain = Picture::from_bitmap(Bitmap(50, 50));
    plain->join(budget);
    budget.enforce();
    EXPECT_FALSE(plain->bitmap().empty());
    // `plain` still holds 50 * 50 * 4 = 10,000 bytes, yet the total drops to 0: pixels that cannot
    // be decoded again are not counted.
    files.clear();
    EXPECT_EQ(budget.decoded_bytes(), 0u);
}

TEST(Picture, AFileThatNoLongerDecodesIsNotTriedEveryFrame)
{
    int calls = 0;
    auto decoder = [&calls](DecodeTarget) -> Result<Bitmap> {
        ++calls;
        return Error { "gone" };
    };
    PicturePtr p = Picture::from_decoded(64, 64, Bitmap(16, 16), { 16, 16 }, decoder, "gone.png");
    // Needed first: with its 16 x 16 pixels in place, showing it at that size would call for no
    // decode.
    ASSERT_TRUE(p->release_pixels());
    p->show_at(16, 16);
    p->show_at(16, 16);
    // The first failure turns reloading off, so the second show_at does not reach the decoder.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(p->can_reload());
    EXPECT_EQ(p->rect(), (PictureRect { 0, 0, 64, 64 }));
}

namespace {

// A stored "file" whose decodes run on an engine thread; it counts them atomically.
struct ThreadedFile {
    // Atomic because the decoder counts on another thread while the test reads.
    std::shared_ptr<std::atomic<int>> decodes = std::make_shared<std::atomic<int>>(0);
    PicturePtr picture;

    ThreadedFile(int width, int height)
    {
        auto count = decodes;
        auto decoder = [count, width, height](DecodeTarget t) -> Result<Bitmap> {
            ++*count;
            const image::Size size = image::decoded_size(width, height, t);
            return Bitmap(size.width, size.height);
        };
        // From the header only: no pixels until first shown.
        picture = Picture::from_decoded(width, height, Bitmap(), {}, decoder, "stored.png");
    }
};

}

TEST(Picture, UnderALoopItDecodesOnTheEngineThreadsWhenFirstShownAndCountsWhileInFlight)
{
    FrameLoop loop;
    // In this mode one run_frame is enough to bring the result in, so the test needs no waiting
    // loop.
    BackgroundWork::of(loop).set_deterministic(true);
    PictureBudget& budget = PictureBudget::of(loop);
    ThreadedFile file(400, 300);
    EXPECT_TRUE(file.picture->bitmap().empty());
    EXPECT_EQ(budget.decoded_bytes(), 0u) << "not counted before it joins a budget";

    // Passing the budget makes the picture join it and hands the decode to the loop's background
    // work.
    file.picture->show_at(200, 150, budget);
    EXPECT_EQ(file.picture->budget(), &budget);
    EXPECT_TRUE(file.picture->decoding());
    EXPECT_TRUE(file.picture->bitmap().empty()) << "the frame thread does not wait for the decode";
    EXPECT_EQ(budget.decodes_in_flight(), 1u);
    EXPECT_EQ(budget.decoded_bytes(), 200u * 150u * 4u) << "a decode in flight counts with what it will bring";
    // Asked again at the same size while the first decode is out: this must not start a second
    // one.
    file.picture->show_at(200, 150, budget);
    loop.run_frame(1.0 / 60);
    EXPECT_EQ(file.decodes->load(), 1) << "one decode in flight at a time";
    EXPECT_FALSE(file.picture->decoding());
    EXPECT_EQ(file.picture->decoded_width(), 200);
    EXPECT_EQ(budget.decodes_in_flight(), 0u);
    EXPECT_EQ(budget.decoded_bytes(), 200u * 150u * 4u);

    // Given up while its decode is on the way: what comes back is dropped.
    file.picture->show_at(400, 300, budget);
    ASSERT_TRUE(file.picture->decoding());
    ASSERT_TRUE(file.picture->release_pixels());
    loop.run_frame(1.0 / 60);
    EXPECT_TRUE(file.picture->bitmap().empty());
    // Neither the old pixels nor the bytes set aside for the dropped decode may stay in the total.
    EXPECT_EQ(budget.decoded_bytes(), 0u);
}

TEST(Picture, TwoLoopsKeepTwoBudgets)
{
    FrameLoop first, second;
    PictureBudget& a = PictureBudget::of(first);
    PictureBudget& b = PictureBudget::of(second);
    ASSERT_NE(&a, &b);
    EXPECT_EQ(&PictureBudget::of(first), &a) << "one per loop";
    a.set_limit(1);
    EXPECT_EQ(b.limit(), PictureBudget::default_limit);

    // Joining applies the limit at once: 40,000 bytes against 1, for a picture that was not shown
    // yet.
    FilePicture in_first(100, 100, {}, &a);
    FilePicture in_second(100, 100, {}, &b);
    EXPECT_EQ(a.decoded_bytes(), 0u) << "over its own limit, off screen: given up";
    EXPECT_EQ(b.decoded_bytes(), 100u * 100u * 4u) << "the other loop's limit is its own";
    EXPECT_FALSE(in_second.picture->bitmap().empty());
}

TEST(Picture, APictureOutlivesItsLoop)
{
    // Made outside the inner block, so the loop is destroyed first, while the picture still has a
    // decode under way.
    ThreadedFile file(64, 64);
    {
        FrameLoop loop;
        file.picture->show_at(64, 64, PictureBudget::of(loop));
    }
    // The loop went with the decode in flight: the picture stays usable and decodes at once.
    ASSERT_TRUE(file.picture->budget());
    // The picture keeps its budget alive after the loop has gone; a null `work` tells that there
    // are no background threads to hand decodes to.
    EXPECT_EQ(file.picture->budget()->work(), nullptr);
    // Advancing frames and then destroying the picture must get by with the budget alone, without
    // reaching for the loop.
    file.picture->budget()->new_frame();
    file.picture->budget()->new_frame();
    file.picture.reset();
}
