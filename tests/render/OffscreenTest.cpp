/*
 * Checks the offscreen surface: saving its pixels as PNG, refusing impossible sizes, drawing along
 * with a frame loop while attached, and scaling the loop's screen to its own size. Capture reads
 * back what was last drawn, so a render or an attached frame has to come first.
 */
#include "RenderFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace render_test {
namespace {

namespace fs = std::filesystem;

// A scratch folder for one test, removed with its contents on destruction. Process id and a random
// number keep parallel runs apart.
struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("guida-render-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(Offscreen, SavesWhatItCapturesAsPng)
{
    TempDir dir;
    Scene s(64, 48);
    panel(s.root(), "left", 0, 0, 32, 48, { 1, 0, 0, 1 });
    panel(s.root(), "right", 32, 0, 32, 48, { 0, 0, 1, 0.5f });
    Bitmap shot = s.render();
    fs::path file = dir.path / "shot.png";
    auto saved = s.out->save_png(file);
    ASSERT_TRUE(saved.ok()) << saved.error();

    std::ifstream in(file, std::ios::binary);
    Bytes bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    auto decoded = image::decode(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->rgba, shot.rgba);
    EXPECT_EQ(at(decoded.value(), 10, 10), (Rgba { 255, 0, 0, 255 }));
    // Half blue over the black background: 255 * 0.5 = 127.5, stored as 128, with the result
    // opaque.
    EXPECT_EQ(at(decoded.value(), 50, 10), (Rgba { 0, 0, 128, 255 }));
    // Saved over an older file, leaving nothing else behind.
    ASSERT_TRUE(s.out->save_png(file).ok());
    // A default-constructed iterator marks the end, so the distance counts the entries; a leftover
    // temporary file would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    // Saving does not create missing folders; it reports an error with a text.
    auto refused = s.out->save_png(dir.path / "missing" / "shot.png");
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().empty());
}

TEST(Offscreen, RefusesSizesItCannotMake)
{
    // The first element names the pair type so that the bare braces after it can convert.
    for (auto [w, h] : { std::pair { 0, 10 }, { 10, -1 }, { 20000, 10 } }) {
        auto o = Offscreen::create(w, h);
        EXPECT_FALSE(o.ok()) << w << "x" << h;
    }
}

TEST(Offscreen, AttachedItRendersEveryFrame)
{
    Scene s(40, 40);
    auto& image = panel(s.root(), "panel", 0, 0, 40, 40, { 1, 0, 0, 1 });
    s.out->attach(s.loop);
    s.loop.run_frame(1.0 / 60);
    EXPECT_EQ(at(s.out->capture(), 20, 20), (Rgba { 255, 0, 0 }));
    image.set_color({ 0, 1, 0, 1 });
    s.loop.run_frame(1.0 / 60);
    EXPECT_EQ(at(s.out->capture(), 20, 20), (Rgba { 0, 255, 0 }));
    s.out->detach();
    image.set_color({ 0, 0, 1, 1 });
    s.loop.run_frame(1.0 / 60);
    // Still green: once detached, the frame no longer draws here and the blue is not picked up.
    EXPECT_EQ(at(s.out->capture(), 20, 20), (Rgba { 0, 255, 0 }));
}

TEST(Offscreen, StretchesTheLoopScreenOverItsSurface)
{
    // A loop screen of 200 x 200 drawn into 100 x 50: every place halves across, quarters down.
    FrameLoop loop;
    loop.set_screen({ 200, 200 }, 1);
    auto out = Offscreen::create(100, 50);
    ASSERT_TRUE(out.ok());
    panel(loop.root(), "panel", 100, 100, 100, 100, { 0, 1, 0, 1 });
    auto& o = *out.value();
    o.renderer().set_clear_color({ 1, 1, 1, 1 });
    o.render(loop);
    Bitmap b = o.capture();
    EXPECT_EQ(at(b, 0, 0), (Rgba { 255, 255, 255 }));
    Ink ink = find(b, greenish);
    // 100 * 100 / 200 = 50 across and 100 * 50 / 200 = 25 down; the far edges are inclusive, hence
    // 99 and 49.
    EXPECT_EQ(ink.x0, 50);
    EXPECT_EQ(ink.y0, 25);
    EXPECT_EQ(ink.x1, 99);
    EXPECT_EQ(ink.y1, 49);
}

}
}
