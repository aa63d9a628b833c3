/*
 * Checks how the renderer keeps textures for pictures and text lines between frames, by counting
 * them after renders and probing the pixels. Picture textures are shared by panels showing the
 * same picture and go when memory is released after the picture has expired. Text lines live under
 * a cap on count and bytes, and changed text must not be drawn from a stale texture.
 */
#include "RenderFixture.h"

#include "engine/media/PictureMemory.h"

namespace render_test {
namespace {

TEST(RendererCache, UploadsAPictureOnceAndDropsItWhenItExpires)
{
    Scene s(100, 100);
    auto& renderer = s.out->renderer();
    PicturePtr kept = solid_picture(4, 4, { 0, 255, 0 });
    PicturePtr dropped = solid_picture(4, 4, { 255, 0, 0 });
    auto& a = panel(s.root(), "a", 0, 0, 50, 50, { 1, 1, 1, 1 });
    auto& b = panel(s.root(), "b", 50, 0, 50, 50, { 1, 1, 1, 1 });
    auto& c = panel(s.root(), "c", 0, 50, 50, 50, { 1, 1, 1, 1 });
    a.set_picture(kept);
    b.set_picture(kept);
    c.set_picture(dropped);
    // Three panels over three frames make two textures: one for the picture shared by a and b, one
    // for c's.
    for (int i = 0; i < 3; ++i)
        s.render();
    EXPECT_EQ(renderer.picture_texture_count(), 2u);

    // The last holder lets go: the texture stays until the platform asks for memory back.
    c.set_picture(nullptr);
    // The weak pointer proves that no hidden owner is left; otherwise the texture would rightly
    // survive the release below.
    std::weak_ptr<Picture> watch = dropped;
    dropped.reset();
    ASSERT_TRUE(watch.expired());
    s.render();
    EXPECT_EQ(renderer.picture_texture_count(), 2u);
    picture_memory::release_unused();
    EXPECT_EQ(renderer.picture_texture_count(), 1u);

    // The survivor still draws from its texture; a new picture gets a new one.
    Bitmap shot = s.render();
    EXPECT_EQ(at(shot, 75, 25), (Rgba { 0, 255, 0 }));
    c.set_picture(solid_picture(4, 4, { 0, 0, 255 }));
    shot = s.render();
    EXPECT_EQ(at(shot, 25, 75), (Rgba { 0, 0, 255 }));
    EXPECT_EQ(renderer.picture_texture_count(), 2u);
}

TEST(RendererCache, TextLinesAreCachedUpToTheirCap)
{
    Scene s(300, 400);
    auto& renderer = s.out->renderer();
    for (int i = 0; i < 10; ++i) {
        auto& l = box(s.root(), "row", 0, float(i) * 40, 300, 40).add_component<TextLabel>("Voce numero " + std::to_string(i));
        l.set_font_size(20);
        l.set_color({ 1, 1, 1, 1 });
    }
    s.render();
    s.render();
    EXPECT_EQ(renderer.text_texture_count(), 10u);

    // Over the cap lines are made again as needed: every row still shows.
    renderer.set_text_cache_capacity(4, std::size_t(1) << 30);
    EXPECT_LE(renderer.text_texture_count(), 4u);
    Bitmap b = s.render();
    EXPECT_LE(renderer.text_texture_count(), 4u);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(find(b, differs_from(black, 60), 0, i * 40, 300, i * 40 + 40).empty()) << i;

    // A byte cap evicts too, but never the line just made.
    renderer.set_text_cache_capacity(100, 1);
    b = s.render();
    EXPECT_EQ(renderer.text_texture_count(), 1u);
    // The last row, 360 to 400, is the one whose texture survived.
    EXPECT_FALSE(find(b, differs_from(black, 60), 0, 360, 300, 400).empty());
}

TEST(RendererCache, ChangedTextIsDrawnAnew)
{
    Scene s(400, 200);
    auto& l = box(s.root(), "title", 0, 0, 400, 60).add_component<TextLabel>("Eventi");
    l.set_font_size(30);
    l.set_color({ 1, 1, 1, 1 });
    Ink before = find(s.render(), differs_from(black, 60));
    l.set_text("Eventi della settimana");
    Ink after = find(s.render(), differs_from(black, 60));
    EXPECT_GT(after.width(), before.width() * 2);
    l.set_color({ 1, 0, 0, 1 });
    EXPECT_FALSE(find(s.render(), reddish).empty());
    // Narrowing the node must wrap the text again: it stays within 100 pixels and grows to more
    // than twice the height.
    l.node().set_width(100);
    Ink wrapped = find(s.render(), reddish);
    EXPECT_LE(wrapped.x1, 100);
    EXPECT_GT(wrapped.height(), after.height() * 2);
}

}
}
