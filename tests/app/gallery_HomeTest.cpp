// The home gallery stage end to end: the controller's real start-up against the content server,
// up to and through the home gallery (its document, its records, the sync and the slides), and a
// later start without connection that works from what the first one stored.
#include "gallery_fixture.h"

#include "app/shell/MANAGER.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace guida::testing {
namespace {

namespace fs = std::filesystem;

const char* const Structure = R"({"interfaceId":"1","logo":{"timestamp":"9"}})";
const char* const Languages = R"([{"idlingue":"1","lingua":"Italiano"}])";
const char* const InterfaceTexts = R"([["titolo","Benvenuti"]])";
const char* const HomeGalleryDocument
    = R"([{"filename":"a.jpg","timestamp":"1"},{"filename":"b.png","timestamp":"2"},{"timestamp":"3"}])";

class GalleryHome : public ::testing::Test {
protected:
    GalleryHome()
    {
        h.write("2/struttura_comune.json", std::string(Structure));
        h.write("2/lingue.json", std::string(Languages));
        h.write("1/home_interface.json", std::string(InterfaceTexts));
        h.write("DATA/2/gallery/a.jpg", picture_bytes(48, 32, true));
        h.write("DATA/2/gallery/b.png", picture_bytes(16, 16));
    }

    // A new start of the app: the home gallery and "[ MANAGER ]", built whole and attached; the
    // start-up begins at once. Links and configuration are not served, so it stops after the
    // gallery.
    void start_app()
    {
        engine::FrameLoop& loop = h.new_loop();
        engine::ui::install(loop);
        auto home = std::make_unique<engine::Node>("Home");
        tree = attach_gallery(*home);
        auto& controller = home->add_child("[ MANAGER ]");
        auto& web = controller.add_component<zb_WebRequest>();
        manager = &controller.add_component<MANAGER>();
        manager->zb_Web = &web;
        manager->galleryHome = tree.gallery;
        manager->imgNoImg = noimg;
        loop.root().add_child(std::move(home));
        ASSERT_TRUE(h.run_until([&] { return manager->init_ended; }, 30));
    }

    const classGallery& record(std::size_t i) const { return tree.gallery->list_of_gallery_images.at(i); }
    fs::path stored(const std::string& name) const { return h.data_root / "2" / "home" / "gallery" / name; }

    AppHarness h { "gallery-home" };
    engine::PicturePtr noimg { engine::Picture::from_bitmap(engine::Bitmap(3, 3), "noimg") };
    GalleryTree tree;
    MANAGER* manager { nullptr };
};

TEST_F(GalleryHome, the_stage_reads_the_document_and_builds_the_gallery)
{
    h.write("2/home_gallery.json", std::string(HomeGalleryDocument));
    LogCapture log;
    {
        LogGates gates(true, true);
        start_app();
    }
    EXPECT_EQ(h.requests_to("GET_HOME_GALLERY"), 1);
    EXPECT_EQ(h.requests_to("GET_HOME_LINKS"), 1); // the stage ended and the next one ran

    ASSERT_EQ(tree.gallery->list_of_gallery_images.size(), 3u);
    EXPECT_EQ(record(0).filename, "a.jpg");
    EXPECT_EQ(record(0).timestamp, "1");
    EXPECT_EQ(record(1).filename, "b.png");
    EXPECT_EQ(record(1).timestamp, "2");
    // A missing key reads as an absent text; such a picture cannot be had.
    EXPECT_EQ(record(2).filename, std::nullopt);
    EXPECT_EQ(record(2).timestamp, "3");

    EXPECT_EQ(log.count("<color=orange>TROVATI 3 file della gallery sul SERVER</color>"), 1);
    // The fetch writes the "text used" line itself; the stage does not repeat it.
    EXPECT_EQ(log.count("[GALLERY]"), 1);

    ASSERT_EQ(tree.slide_count(), 3u);
    ASSERT_TRUE(tree.slide_picture(0));
    EXPECT_EQ(tree.slide_picture(0)->width(), 48.0f);
    EXPECT_EQ(tree.slide_picture(1)->width(), 16.0f);
    EXPECT_EQ(tree.slide_picture(2), noimg);
    EXPECT_EQ(tree.pin_names(), (std::vector<std::string> { "0", "1", "2" }));
    EXPECT_TRUE(tree.node->shown());
    EXPECT_TRUE(fs::exists(stored("1|a.jpg")));
    EXPECT_TRUE(fs::exists(stored("2|b.png")));
    EXPECT_EQ(h.requests_to("/APP/DATA/2/gallery/"), 2);
}

TEST_F(GalleryHome, delayed_pictures_come_together_and_the_slides_keep_their_order)
{
    std::string document = "[";
    for (int i = 0; i < 6; ++i) {
        std::string name = "p" + std::to_string(i) + ".jpg";
        h.write("DATA/2/gallery/" + name, picture_bytes(20 + i, 10, true));
        document += std::string(i ? "," : "") + R"({"filename":")" + name + R"(","timestamp":"1"})";
    }
    h.write("2/home_gallery.json", document + "]");
    h.server->set_fault({ .path = "/APP/DATA/2/gallery/*", .delay_ms = 150 });
    start_app();

    ASSERT_EQ(tree.slide_count(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(tree.slide_picture(i)) << i;
        EXPECT_EQ(tree.slide_picture(i)->width(), float(20 + i)) << i;
    }
    std::vector<RequestRecord> pictures;
    for (auto& r : h.server->requests())
        if (r.path.starts_with("/APP/DATA/2/gallery/"))
            pictures.push_back(r);
    ASSERT_EQ(pictures.size(), 6u) << "each picture asked for once";
    std::size_t most = 0;
    for (auto& r : pictures)
        most = std::max<std::size_t>(most, std::count_if(pictures.begin(), pictures.end(), [&](auto& o) {
            return o.start_ms <= r.start_ms && r.start_ms < o.end_ms;
        }));
    EXPECT_GE(most, 3u);
}

TEST_F(GalleryHome, a_later_start_without_connection_uses_what_was_stored)
{
    h.write("2/home_gallery.json", std::string(HomeGalleryDocument));
    start_app();
    ASSERT_TRUE(fs::exists(stored("1|a.jpg")));

    h.stop_server();
    start_app();
    ASSERT_EQ(tree.gallery->list_of_gallery_images.size(), 3u);
    EXPECT_TRUE(tree.node->shown());
    ASSERT_TRUE(record(0).sprite);
    EXPECT_EQ(record(0).sprite->source(), h.data->root() + "/2/home/gallery/1|a.jpg");
    // The jpg files make the listing, so the png is fetched again, and offline it cannot be.
    EXPECT_EQ(record(1).sprite, noimg);
    EXPECT_EQ(record(2).sprite, noimg);
    EXPECT_EQ(tree.slide_count(), 3u);
}

TEST_F(GalleryHome, no_document_and_no_stored_copy_stops_the_start_up_before_any_gallery_work)
{
    start_app();
    EXPECT_FALSE(manager->initContinue);
    EXPECT_EQ(h.requests_to("GET_HOME_GALLERY"), 1);
    // The links were asked for at launch with the other documents, but their stage never ran.
    for (auto& stage : manager->startup_stages)
        EXPECT_NE(stage.stage, "links");
    EXPECT_TRUE(tree.gallery->list_of_gallery_images.empty());
    EXPECT_EQ(tree.slide_count(), 0u);
    EXPECT_FALSE(fs::exists(h.data_root / "2" / "home" / "gallery"));
    EXPECT_EQ(h.requests_to("/APP/DATA/2/gallery/"), 0);
}

}
}
