// Pictures decoded for the frame they are shown in, stored at full size from the bytes that
// came, and decoded again from their stored file when the budget took their pixels.
#include "network_fixture.h"

#include "engine/core/BackgroundWork.h"
#include "engine/media/PictureBudget.h"

namespace network_test {
namespace {

using PictureOutcome = Outcome<engine::PicturePtr>;

// Left half red, right half blue: the mean and the halves both show after a reduction.
engine::Bitmap halves(int width, int height)
{
    // The colours are picked so that the expected mean is easy to derive: red (220 + 20) / 2 =
    // 120, green 40 throughout, blue (30 + 210) / 2 = 120. Averaging the halves into each other
    // too widely leaves that mean alone, so the tests also sample a pixel on each side.
    engine::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            const bool left = x * 2 < width;
            p[0] = left ? 220 : 20;
            p[1] = 40;
            p[2] = left ? 30 : 210;
            p[3] = 255;
        }
    return bitmap;
}

// Averages red, green and blue and leaves alpha out. The bitmap must hold pixels: an empty one
// divides zero by zero and gives NaN, which no tolerance check accepts.
std::array<double, 3> mean_colour(const engine::Bitmap& bitmap)
{
    std::array<double, 3> sum {};
    for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            sum[c] += bitmap.rgba[i + c];
    for (auto& s : sum)
        s /= double(bitmap.rgba.size() / 4);
    return sum;
}

engine::Result<engine::ImageInfo> probe_file(const fs::path& file)
{
    const std::string bytes = read_file(file);
    return engine::image::probe(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class PictureSize : public ServerTest {
protected:
    std::string folder() const { return root() + "/2/foto/7/"; }
    fs::path stored(const std::string& name) const { return local("2/foto/7/" + name); }

    // Runs one cached icon download to its end. The tests read the stored file as soon as this
    // returns, so settle() comes before the return.
    engine::PicturePtr icon(const std::string& timestamp, engine::DecodeTarget target)
    {
        auto outcome = std::make_shared<PictureOutcome>();
        auto routine = start(m_service->ScaricaCaricaSprite(remote("foto/7/icona"), folder(), timestamp + "|THUMB.PNG",
            recorder(outcome), target));
        EXPECT_TRUE(run_until([&] { return routine.done(); }));
        settle();
        return outcome->value;
    }
};

TEST_F(PictureSize, LargePicturesAreDecodedForTheirFrameAndStoredAtFullSize)
{
    const engine::Bitmap big = halves(4000, 3000);
    // PNG is lossless, so a tolerance of 1 covers the rounding of the reduction; JPG shifts the
    // colours themselves and gets 3.
    struct Case {
        const char* name;
        std::string bytes;
        double tolerance;
    } cases[] = {
        { "png", as_text(engine::image::encode_png(big).value()), 1 },
        { "jpg", as_text(engine::image::encode_jpg(big, 90).value()), 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve("foto/7/icona", c.bytes);
        // Both passes use the same timestamp, hence the same stored name: the first has to
        // download, the second finds the file the first one left.
        for (const char* from : { "download", "stored file" }) {
            SCOPED_TRACE(from);
            engine::PicturePtr picture = icon(std::string("T-") + c.name, { 128, 128 });
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->rect(), (engine::PictureRect { 0, 0, 4000, 3000 }));
            if (std::string(from) == "stored file") {
                EXPECT_TRUE(picture->bitmap().empty()) << "a stored picture decodes when first shown";
                show(picture, 128, 96);
            }
            // The decode covers the frame rather than fitting inside it: 3000 comes down to 128,
            // and 4000 * 128 / 3000 = 170.7 becomes 171. The stored file gives the same size
            // although it is shown at 128 by 96, so the target passed to icon() still counts.
            EXPECT_EQ(picture->decoded_width(), 171);
            EXPECT_EQ(picture->decoded_height(), 128);
            const auto mean = mean_colour(picture->bitmap());
            EXPECT_NEAR(mean[0], 120, c.tolerance);
            EXPECT_NEAR(mean[1], 40, c.tolerance);
            EXPECT_NEAR(mean[2], 120, c.tolerance);
            // The colours change at about x = 85 of 171, so columns 10 and 160 lie well inside
            // their halves, away from pixels blended at the border.
            EXPECT_NEAR(picture->bitmap().pixel(10, 64)[0], 220, c.tolerance);
            EXPECT_NEAR(picture->bitmap().pixel(160, 64)[2], 210, c.tolerance);
            auto info = probe_file(stored(std::string("T-") + c.name + "|THUMB.PNG"));
            ASSERT_TRUE(info.ok()) << info.error();
            // This holds for the JPG answer too: the icon's stored name ends in .PNG, and the file
            // has to be what its name says.
            EXPECT_EQ(info->format, engine::ImageFormat::Png);
            EXPECT_EQ(info->width, 4000);
            EXPECT_EQ(info->height, 3000);
        }
    }
    EXPECT_EQ(requests_for("/APP/DATA/2/foto/7/icona"), 2u) << "each once, then from the stored file";
}

TEST_F(PictureSize, StoredFilesAreTheBytesThatCameWhenTheirFormatFits)
{
    const std::string png = png_of(40, 30);
    const std::string jpg = jpg_of(40, 30);
    serve("foto/7/icona", png);
    ASSERT_TRUE(icon("T1", { 8, 8 }));
    EXPECT_EQ(read_file(stored("T1|THUMB.PNG")), png) << "a PNG answer is stored as received";

    serve("mappe/3/map.jpg", jpg);
    auto outcome = std::make_shared<PictureOutcome>();
    // The flag after the callback is the one that empties the folder first, and the last argument
    // is the decode target.
    auto routine = start(m_service->ScaricaCaricaContenuto("mappe/3", "M1", "map.jpg", recorder(outcome), true, { 10, 10 }));
    ASSERT_TRUE(run_until([&] { return routine.done(); }));
    ASSERT_TRUE(outcome->value);
    // Covering 10 by 10 brings 30 down to 10 and 40 to 13.3, which is rounded up to 14 so that the
    // frame is never left short.
    EXPECT_EQ(outcome->value->decoded_width(), 14);
    EXPECT_EQ(read_file(local("2/mappe/3/M1|map.jpg")), jpg) << "a JPG answer to a .jpg name as received";
}

TEST_F(PictureSize, PictureFreedUnderTheBudgetDecodesAgainFromItsFileWithoutARequest)
{
    engine::PictureBudget& budget = engine::PictureBudget::of(*m_loop);
    serve("foto/7/icona", png_of(300, 200));
    engine::PicturePtr picture = icon("T1", { 60, 60 });
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->decoded_width(), 90);
    EXPECT_EQ(picture->budget(), &budget) << "a download counts against its loop's budget";

    // With a limit of 0 no pixels fit. Two frames pass before enforce() runs; the pixels then go,
    // while rect() must keep answering the full size because layout depends on it.
    budget.set_limit(0);
    budget.new_frame();
    budget.new_frame();
    budget.enforce();
    EXPECT_TRUE(picture->bitmap().empty());
    EXPECT_EQ(picture->rect(), (engine::PictureRect { 0, 0, 300, 200 }));

    engine::Picture* same = picture.get();
    // The limit goes back up before the picture is shown, otherwise the pixels decoded again would
    // be over the budget at once.
    budget.set_limit(engine::PictureBudget::default_limit);
    show(picture, 90, 60);
    EXPECT_EQ(picture.get(), same);
    EXPECT_EQ(picture->decoded_width(), 90);
    EXPECT_EQ(picture->decoded_height(), 60);
    EXPECT_EQ(requests_for("/APP/DATA/2/foto/7/icona"), 1u);

    // Shown larger later (a bigger window): decoded again, still from the file.
    show(picture, 240, 160);
    EXPECT_EQ(picture->decoded_width(), 240);
    EXPECT_EQ(requests_for("/APP/DATA/2/foto/7/icona"), 1u);
}

}
}
