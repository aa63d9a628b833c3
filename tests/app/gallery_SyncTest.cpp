// Galleries against a real content server on loopback and a real data folder: the sync of a
// folder with the server's list (downloads, stored copies, clean-up, refused names, offline),
// the slides and pins it builds, the card overload, the immediate builds and the name rules.
#include "gallery_fixture.h"

#include "app/shell/MANAGER.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/PictureMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace guida::testing {
namespace {

namespace fs = std::filesystem;

// Leaves the picture empty, so a sprite found in a record after a sync was put there by the
// gallery and not by the test.
classGallery rec(std::optional<std::string> filename, std::optional<std::string> timestamp)
{
    return classGallery { std::move(filename), std::move(timestamp), nullptr };
}

// A file that cannot be opened yields an empty string rather than a failure, so a caller that must
// tell a missing file from an empty one has to check for the file itself.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Judges a file by the engine's own decoder, not by its name. The string has to stay alive for the
// whole call, because the span only points into its bytes.
bool decodes(const fs::path& p)
{
    std::string bytes = read_file(p);
    return engine::image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).ok();
}

// Every file and folder below a folder, with the files' bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    // Folders are entered as well as files, so a newly created empty folder also makes two
    // snapshots differ. Keys are relative to the folder.
    for (auto& entry : fs::recursive_directory_iterator(folder))
        out[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
    return out;
}

// A missing folder gives the same empty list as an empty one. The names are sorted because a
// directory iterator promises no order. The order is by bytes: "100|a.jpg" comes before "7|b.png",
// and "|plain.jpg" comes after every name that starts with a digit.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> out;
    if (fs::exists(folder))
        for (auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Shared ground for the gallery tests: a harness, a manager installed as the global instance, a
// gallery tree under the loop's root and a separate owner for routines. The helpers tie the three
// views of one gallery together: the folder the server reads from, the folder the sync stores into
// and the request paths that are counted.
class GalleryTest : public ::testing::Test {
protected:
    GalleryTest()
    {
        engine::ui::install(loop);
        // Only the no-image picture is read from the controller here.
        MANAGER::instance = manager.get();
        GuideContent::install(manager.get());
        manager->imgNoImg = noimg;
        tree = attach_gallery(loop.root());
        // The routines belong to a node of their own and not to the gallery's node, which some
        // tests hide or replace.
        owner = &loop.root().add_child("Owner").add_component<RoutineOwner>();
    }
    ~GalleryTest() override
    {
        // This body runs before the members are destroyed, so the pointer is cleared while the
        // manager still exists and the next test finds no dangling instance. An instance set by
        // someone else in the meantime is left alone.
        if (MANAGER::instance == manager.get())
            MANAGER::instance = nullptr;
    }

    // The folder as text with its closing slash, because picture sources and log lines are
    // compared as plain strings, such as local() + "1|a.jpg". local_folder() names the same place
    // as a path for file system calls.
    std::string local() const { return h.data->root() + "/2/home/gallery/"; }
    std::string remote() const { return SETTINGS::DATA_PATH + "/2/gallery/"; }
    fs::path local_folder() const { return h.data_root / "2" / "home" / "gallery"; }
    fs::path stored(const std::string& name) const { return local_folder() / name; }
    void serve(const std::string& name, const std::vector<std::uint8_t>& bytes) { h.write("DATA/2/gallery/" + name, bytes); }
    int requests_for(const std::string& name) const { return h.requests_to("/APP/DATA/2/gallery/" + name); }
    // Plants a file as if an earlier sync had left it there; the caller writes the full stored
    // name, timestamp and "|" included. The folder is created first because an output stream does
    // not create one. The temporary stream closes at the end of its statement, so the file is
    // complete on return.
    void put_stored(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        fs::create_directories(local_folder());
        std::ofstream(stored(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Runs a routine of the test's owner to its end.
    void run(engine::Routine<> routine)
    {
        engine::RoutineHandle handle = owner->start(std::move(routine), "test");
        // A failed ASSERT leaves only this helper and not the test that called it. After a routine
        // that does not finish, the test is marked as failed but its later checks still run.
        ASSERT_TRUE(h.run_until([&] { return handle.done(); }, 20));
    }
    // The home gallery overload is given only the two folders and works on the records held by the
    // gallery, so the list has to be set before the routine is made. The pictures it finds are
    // written back into those same records, where record() reads them.
    void sync(std::vector<classGallery> records)
    {
        tree.gallery->list_of_gallery_images = std::move(records);
        run(tree.gallery->CreateGallery(local(), remote()));
    }
    const classGallery& record(std::size_t i) const { return tree.gallery->list_of_gallery_images.at(i); }

    // Order matters here: the loop is taken from the harness during initialization, so the harness
    // has to be declared first. Members are destroyed in reverse, which makes it the last to go.
    AppHarness h { "gallery" };
    engine::FrameLoop& loop { h.new_loop() };
    std::unique_ptr<MANAGER> manager { std::make_unique<MANAGER>() };
    // Tests compare against this very picture object, so a slide showing it is told apart from a
    // slide with any downloaded picture.
    engine::PicturePtr noimg { engine::Picture::from_bitmap(engine::Bitmap(3, 3), "noimg") };
    GalleryTree tree;
    RoutineOwner* owner { nullptr };
};

// ---------------------------------------------------------------- slides and pins

class GallerySync : public GalleryTest { };

TEST_F(GallerySync, one_slide_per_picture_and_pins_from_two_pictures_on)
{
    struct Case {
        int pictures;
        std::vector<std::string> pins;
    };
    const Case cases[] = {
        { 1, {} },
        { 2, { "0", "1" } },
        { 3, { "0", "1", "2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictures) + " pictures");
        std::vector<classGallery> records;
        for (int i = 0; i < c.pictures; ++i) {
            // The count is part of the name, so no case can find a stored copy from the case
            // before: "p2-0.jpg" and "p3-0.jpg" are different files.
            std::string name = "p" + std::to_string(c.pictures) + "-" + std::to_string(i) + ".jpg";
            // Each picture gets its own width, 40, 41 and 42 for three pictures, so the width
            // check below also proves the order of the slides.
            serve(name, picture_bytes(40 + i, 30, true));
            records.push_back(rec(name, "1"));
        }
        sync(records);
        ASSERT_EQ(tree.slide_count(), std::size_t(c.pictures));
        for (int i = 0; i < c.pictures; ++i) {
            ASSERT_TRUE(tree.slide_picture(std::size_t(i)));
            EXPECT_EQ(tree.slide_picture(std::size_t(i))->width(), float(40 + i));
            // The slide and its record have to share one picture object, not two equal ones.
            EXPECT_EQ(tree.slide_picture(std::size_t(i)), record(std::size_t(i)).sprite);
        }
        EXPECT_EQ(tree.pin_names(), c.pins);
        EXPECT_EQ(tree.gallery->list_of_pins.size(), c.pins.size());
        EXPECT_EQ(tree.scroller->totalPages, c.pictures);
        EXPECT_EQ(tree.scroller->nowindex, 0);
        EXPECT_TRUE(tree.node->shown());
    }
}

TEST_F(GallerySync, the_pin_of_the_current_page_stays_on)
{
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        serve(name, picture_bytes(20, 20, true));
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1"), rec("c.jpg", "1") });
    // Reads the gallery's pin list afresh at each call, so it follows whatever the last frame did
    // to the toggles.
    auto pins_on = [&] {
        std::vector<bool> on;
        for (auto* pin : tree.gallery->list_of_pins)
            on.push_back(pin->is_on());
        return on;
    };
    // The toggles are brought in line with the page while a frame runs, so each check in this test
    // comes after one.
    h.frame();
    EXPECT_EQ(pins_on(), (std::vector<bool> { true, false, false }));
    tree.scroller->PressRight();
    h.frame();
    EXPECT_EQ(pins_on(), (std::vector<bool> { false, true, false }));
    // A tap on another pin does not stick: the pins only show the page.
    tree.gallery->list_of_pins[2]->set_is_on(true);
    // With page 1 current, pin 2 is switched on and pin 1 off by hand. The next frame has to undo
    // both changes, not just one.
    tree.gallery->list_of_pins[1]->set_is_on(false);
    h.frame();
    EXPECT_EQ(pins_on(), (std::vector<bool> { false, true, false }));
    // An index beyond the pins leaves them all off.
    tree.scroller->nowindex = 7;
    // There are three pins, so index 7 matches none. The frame has to cope with that without
    // falling back to the first or last pin.
    h.frame();
    EXPECT_EQ(pins_on(), (std::vector<bool> { false, false, false }));
}

TEST_F(GallerySync, a_rebuild_replaces_slides_and_pins_and_goes_back_to_the_first_page)
{
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        serve(name, picture_bytes(20, 20, true));
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1"), rec("c.jpg", "1") });
    // Two presses lead to page 2, which does not exist in the list of two that follows. Keeping
    // the old index would point past the last slide.
    tree.scroller->PressRight();
    tree.scroller->PressRight();
    // Gives the scroller a few frames to move, so that the position of 0 checked after the rebuild
    // is a real return to the start.
    h.frames(3);
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1") });
    EXPECT_EQ(tree.slide_count(), 2u);
    EXPECT_EQ(tree.pin_names(), (std::vector<std::string> { "0", "1" }));
    EXPECT_EQ(tree.scroller->totalPages, 2);
    EXPECT_EQ(tree.scroller->nowindex, 0);
    EXPECT_FLOAT_EQ(tree.position(), 0.0f);
    h.frame();
    EXPECT_TRUE(tree.gallery->list_of_pins[0]->is_on());

    // Down to one picture: no pins at all.
    sync({ rec("a.jpg", "1") });
    EXPECT_EQ(tree.slide_count(), 1u);
    EXPECT_TRUE(tree.pin_names().empty());
    EXPECT_TRUE(tree.gallery->list_of_pins.empty());
    // Runs the per-frame pin update once with an empty pin list.
    h.frame();
}

TEST_F(GallerySync, an_empty_list_keeps_the_slides_and_recomputes_the_pages)
{
    serve("a.jpg", picture_bytes(20, 20, true));
    serve("b.jpg", picture_bytes(20, 20, true));
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1") });
    tree.scroller->PressRight();
    // An empty list does not mean an empty gallery: the two slides stay, and the page count of 2
    // comes from them and not from the records. The scroll target still returns to the start.
    sync({});
    EXPECT_EQ(tree.slide_count(), 2u);
    EXPECT_EQ(tree.scroller->totalPages, 2);
    EXPECT_EQ(tree.scroller->targetPos, 0.0f);
    // Nothing names the stored pictures any longer.
    EXPECT_TRUE(names_in(local_folder()).empty());
}

TEST_F(GallerySync, each_slide_is_one_window_wide)
{
    // The template is 150 wide, unlike the gallery, so the width checked below can only come from
    // the gallery's own sizing.
    tree.gallery->prefabImageItem = slide_template(150);
    serve("a.jpg", picture_bytes(20, 20, true));
    serve("b.jpg", picture_bytes(20, 20, true));
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1") });
    h.frame();
    for (std::size_t i = 0; i < tree.slide_count(); ++i)
        EXPECT_FLOAT_EQ(tree.content->child(i)->size().x, GalleryWidth);
    // The window changes without a new build. The slides that are already there have to take the
    // new size within one frame.
    tree.node->set_size({ 520, GalleryHeight });
    h.frame();
    for (std::size_t i = 0; i < tree.slide_count(); ++i) {
        EXPECT_FLOAT_EQ(tree.content->child(i)->size().x, 520);
        EXPECT_FLOAT_EQ(tree.content->child(i)->size().y, GalleryHeight);
    }
}

TEST_F(GallerySync, releases_unused_pictures_after_building)
{
    serve("a.jpg", picture_bytes(20, 20, true));
    // The counter is not reset for the test, so only the difference counts. One sync has to add
    // exactly one release.
    auto before = engine::picture_memory::release_count();
    sync({ rec("a.jpg", "1") });
    EXPECT_EQ(engine::picture_memory::release_count(), before + 1);
}

// ---------------------------------------------------------------- the folder in step with the list

TEST_F(GallerySync, downloads_once_and_then_reads_the_stored_copy)
{
    serve("a.jpg", picture_bytes(64, 48, true));
    serve("b.png", picture_bytes(32, 16));
    sync({ rec("a.jpg", "100"), rec("b.png", "7") });
    EXPECT_EQ(requests_for("a.jpg"), 1);
    EXPECT_EQ(requests_for("b.png"), 1);
    // A stored name is the record's timestamp, a "|" and the file name, so "a.jpg" at "100"
    // becomes "100|a.jpg". The lookup and the deletion of old files both depend on this form.
    ASSERT_TRUE(fs::exists(stored("100|a.jpg")));
    ASSERT_TRUE(fs::exists(stored("7|b.png")));
    // JPEG data starts with FF D8 FF and PNG data with 89 and the letters PNG. Each stored file
    // has to hold the format its extension names, since the extension decides how it is listed
    // later.
    EXPECT_TRUE(read_file(stored("100|a.jpg")).starts_with("\xFF\xD8\xFF"));
    EXPECT_TRUE(read_file(stored("7|b.png")).starts_with("\x89PNG"));
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "100|a.jpg", "7|b.png" }));

    sync({ rec("a.jpg", "100") });
    // The count is still 1 after the second sync, so the picture came from disk; its source names
    // the stored file as well.
    EXPECT_EQ(requests_for("a.jpg"), 1);
    ASSERT_TRUE(record(0).sprite);
    EXPECT_EQ(record(0).sprite->source(), local() + "100|a.jpg");
    // The Picture rule for stored files too.
    EXPECT_EQ(record(0).sprite->rect(), (engine::PictureRect { 0, 0, 64, 48 }));
    EXPECT_EQ(record(0).sprite->pivot(), (engine::Vec2 { 0.5f, 0.5f }));
    EXPECT_EQ(record(0).sprite->pixels_per_unit(), 100.0f);
}

TEST_F(GallerySync, a_new_timestamp_is_downloaded_and_the_old_file_deleted_in_the_same_sync)
{
    serve("a.jpg", picture_bytes(20, 20, true, 10));
    sync({ rec("a.jpg", "100") });
    // The replacement has the same name but is 24 wide instead of 20, so the width shows which
    // version was loaded. "200|a.jpg" differs from the stored "100|a.jpg", which makes it new and
    // the old file superfluous.
    serve("a.jpg", picture_bytes(24, 20, true, 200));
    sync({ rec("a.jpg", "200") });
    EXPECT_EQ(requests_for("a.jpg"), 2);
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "200|a.jpg" }));
    ASSERT_TRUE(record(0).sprite);
    EXPECT_EQ(record(0).sprite->width(), 24.0f);
}

TEST_F(GallerySync, a_folder_with_jpg_and_png_lists_only_the_jpg_files)
{
    serve("a.jpg", picture_bytes(20, 20, true));
    serve("b.png", picture_bytes(20, 20));
    sync({ rec("a.jpg", "1"), rec("b.png", "1") });
    // By now the folder holds "1|a.jpg", so only jpg files are listed. "1|b.png" is on disk but
    // not seen, which is why b.png is requested a second time with an unchanged timestamp.
    sync({ rec("a.jpg", "1"), rec("b.png", "1") });
    EXPECT_EQ(requests_for("a.jpg"), 1);
    EXPECT_EQ(requests_for("b.png"), 2);
    // The png files are never in the listing, so an old one is never deleted.
    sync({ rec("a.jpg", "1"), rec("b.png", "2") });
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "1|a.jpg", "1|b.png", "2|b.png" }));
    ASSERT_TRUE(record(1).sprite);

    // Without any jpg, the png files are the listing and are read and cleaned like the others.
    // "1|b.png" is the first of its name and differs, so it is fetched once more; then the old
    // file goes.
    fs::remove(stored("1|a.jpg"));
    // Request number four for b.png: one in each of the three syncs above and one here. The sync
    // after this one lists only "2|b.png", which matches, so the count stays at 4.
    sync({ rec("b.png", "2") });
    EXPECT_EQ(requests_for("b.png"), 4);
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "2|b.png" }));
    sync({ rec("b.png", "2") });
    EXPECT_EQ(requests_for("b.png"), 4);
}

TEST_F(GallerySync, a_name_with_its_extension_in_capitals_is_shown_but_never_stored)
{
    serve("C.JPG", picture_bytes(30, 20, true));
    sync({ rec("C.JPG", "1") });
    ASSERT_TRUE(tree.slide_picture(0));
    EXPECT_EQ(tree.slide_picture(0)->width(), 30.0f);
    EXPECT_NE(tree.slide_picture(0), noimg);
    EXPECT_TRUE(names_in(local_folder()).empty());
    sync({ rec("C.JPG", "1") });
    // With nothing on disk there is nothing to match at the next sync, so the file is requested
    // each time.
    EXPECT_EQ(requests_for("C.JPG"), 2);
    EXPECT_TRUE(names_in(local_folder()).empty());
}

TEST_F(GallerySync, a_picture_that_cannot_be_downloaded_shows_the_no_image_picture)
{
    serve("a.jpg", picture_bytes(20, 20, true));
    // Unlike missing.jpg, this request succeeds but its bytes are no picture. Both have to end the
    // same way: the no-image picture on the slide and no file in the folder.
    h.write("DATA/2/gallery/broken.jpg", std::string("this is no picture"));
    sync({ rec("missing.jpg", "1"), rec("a.jpg", "1"), rec("broken.jpg", "1") });
    EXPECT_EQ(record(0).sprite, noimg);
    EXPECT_EQ(tree.slide_picture(0), noimg);
    EXPECT_NE(tree.slide_picture(1), noimg);
    EXPECT_EQ(tree.slide_picture(2), noimg);
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "1|a.jpg" }));
    // Tried again at the next sync.
    sync({ rec("missing.jpg", "1") });
    EXPECT_EQ(requests_for("missing.jpg"), 2);
}

TEST_F(GallerySync, a_stored_file_that_does_not_decode_is_fetched_again)
{
    // The name fits the record exactly, so by name alone this copy is current. Only the failed
    // decode can lead to the request counted below.
    put_stored("100|a.jpg", std::vector<std::uint8_t> { 'n', 'o', 't', ' ', 'j', 'p', 'g' });
    serve("a.jpg", picture_bytes(20, 10, true));
    LogCapture log;
    sync({ rec("a.jpg", "100") });
    EXPECT_EQ(requests_for("a.jpg"), 1);
    ASSERT_TRUE(record(0).sprite);
    EXPECT_EQ(record(0).sprite->width(), 20.0f);
    EXPECT_TRUE(decodes(stored("100|a.jpg")));
    EXPECT_TRUE(log.contains("FILE LOCALE NON LEGGIBILE"));

    // And when the new download fails too, the broken copy is gone all the same.
    put_stored("5|b.jpg", std::vector<std::uint8_t> { 1, 2, 3 });
    sync({ rec("b.jpg", "5") });
    EXPECT_EQ(record(0).sprite, noimg);
    EXPECT_FALSE(fs::exists(stored("5|b.jpg")));
}

TEST_F(GallerySync, clean_up_deletes_what_the_list_no_longer_names)
{
    serve("a.jpg", picture_bytes(20, 20, true));
    serve("b.jpg", picture_bytes(20, 20, true));
    // One stored file for each outcome: "1|a.jpg" is current and kept, "5|old.jpg" has no record,
    // "3|b.jpg" has an old timestamp, "junk.jpg" has no timestamp, and "notes.txt" stays because
    // it is not among the listed picture files.
    put_stored("1|a.jpg", picture_bytes(20, 20, true));
    put_stored("5|old.jpg", picture_bytes(20, 20, true));
    put_stored("3|b.jpg", picture_bytes(20, 20, true));
    put_stored("junk.jpg", picture_bytes(20, 20, true));
    put_stored("notes.txt", std::vector<std::uint8_t> { 'x' });
    LogCapture log;
    sync({ rec("a.jpg", "1"), rec("b.jpg", "4") });
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "1|a.jpg", "4|b.jpg", "notes.txt" }));
    EXPECT_EQ(requests_for("a.jpg"), 0);
    EXPECT_EQ(requests_for("b.jpg"), 1);
    // A stored name without "|": one error line per server record, then the file goes.
    int errors = 0;
    // Level and text both have to match. Two records are compared with junk.jpg, so two lines are
    // expected for the one file.
    for (auto& line : log.lines)
        errors += line.level == engine::LogLevel::Error && line.text == "il file locale junk.jpg non ha il timestamp";
    EXPECT_EQ(errors, 2);
}

TEST_F(GallerySync, the_first_stored_file_of_a_name_decides)
{
    // The three versions are 22, 20 and 21 wide, so the final width of 22 proves that the download
    // was used, although a file with the wanted name was already stored.
    serve("a.jpg", picture_bytes(22, 20, true));
    put_stored("1|a.jpg", picture_bytes(20, 20, true));
    put_stored("2|a.jpg", picture_bytes(21, 20, true));
    sync({ rec("a.jpg", "2") });
    // "1|a.jpg" comes first and differs: downloaded, stored over "2|a.jpg", the other deleted.
    EXPECT_EQ(requests_for("a.jpg"), 1);
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "2|a.jpg" }));
    EXPECT_EQ(record(0).sprite->width(), 22.0f);
}

TEST_F(GallerySync, offline_with_nothing_stored_hides_the_gallery)
{
    h.stop_server();
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1") });
    EXPECT_FALSE(tree.node->shown());
    EXPECT_EQ(tree.slide_count(), 2u);
    // Here the slides keep the template's picture and the records stay without one; the no-image
    // picture is not used. That is the difference from a partly stored list, where the gallery
    // stays visible.
    EXPECT_EQ(tree.slide_picture(0), template_picture());
    EXPECT_EQ(tree.slide_picture(1), template_picture());
    EXPECT_FALSE(record(0).sprite);
    EXPECT_FALSE(record(1).sprite);
    EXPECT_TRUE(tree.pin_names().empty());
    // The folder is created even though nothing could be put into it.
    EXPECT_TRUE(fs::is_directory(local_folder()));
    EXPECT_TRUE(names_in(local_folder()).empty());

    // The next build shows the gallery again.
    h.start_server();
    serve("a.jpg", picture_bytes(20, 20, true));
    sync({ rec("a.jpg", "1") });
    EXPECT_TRUE(tree.node->shown());
}

TEST_F(GallerySync, offline_with_some_stored_reads_those_and_shows_no_image_for_the_rest)
{
    serve("a.jpg", picture_bytes(20, 20, true));
    sync({ rec("a.jpg", "1") });
    h.stop_server();
    // The third record names a.jpg with timestamp 2 while only "1|a.jpg" is stored. A copy with
    // another timestamp does not stand in for it, so that slide gets the no-image picture, and the
    // first record still protects the file from deletion.
    sync({ rec("a.jpg", "1"), rec("b.jpg", "1"), rec("a.jpg", "2") });
    EXPECT_TRUE(tree.node->shown());
    ASSERT_TRUE(record(0).sprite);
    EXPECT_EQ(record(0).sprite->source(), local() + "1|a.jpg");
    EXPECT_EQ(record(1).sprite, noimg);
    EXPECT_EQ(record(2).sprite, noimg);
    EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "1|a.jpg" }));
    EXPECT_EQ(tree.pin_names(), (std::vector<std::string> { "0", "1", "2" }));
}

// ---------------------------------------------------------------- log lines and their gates

TEST_F(GallerySync, log_lines_follow_their_gates)
{
    // Two groups of lines with different gates: the first group needs environment and debug
    // together, the second only environment. Debug alone writes neither.
    struct Case {
        bool environment;
        bool debug;
        bool dev_mode_lines;
        bool dev_environment_lines;
    };
    const Case cases[] = {
        { false, false, false, false },
        { false, true, false, false },
        { true, false, false, true },
        { true, true, true, true },
    };
    serve("b.jpg", picture_bytes(20, 20, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("environment ") + (c.environment ? "on" : "off") + ", debug " + (c.debug ? "on" : "off"));
        // Each case starts from the same folder so that every line has its cause: two files found,
        // a.jpg read from disk, b.jpg downloaded and saved, gone.jpg deleted.
        fs::remove_all(local_folder());
        put_stored("1|a.jpg", picture_bytes(20, 20, true));
        put_stored("9|gone.jpg", picture_bytes(20, 20, true));
        LogCapture log;
        {
            // The gates are set for the sync alone; the block ends before the captured lines are
            // examined.
            LogGates gates(c.environment, c.debug);
            sync({ rec("a.jpg", "1"), rec("b.jpg", "1") });
        }
        auto has = [&](const std::string& text) {
            for (auto& line : log.lines)
                if (line.level == engine::LogLevel::Info && line.text == text)
                    return true;
            return false;
        };
        EXPECT_EQ(has("<color=orange>TROVATI 2 file della gallery in LOCALE</color>\n" + local()), c.dev_mode_lines);
        EXPECT_EQ(has("<color=yellow>CARICO DA LOCALE: " + local() + "1|a.jpg</color>"), c.dev_mode_lines);
        EXPECT_EQ(has("<color=green>SCARICO DA REMOTO: " + remote() + "b.jpg</color>"), c.dev_mode_lines);
        EXPECT_EQ(has("<color=green>SALVO IN: " + local() + "1|b.jpg</color>"), c.dev_environment_lines);
        EXPECT_EQ(has("<color=yellow>ELIMINO: " + local() + "9|gone.jpg</color>"), c.dev_environment_lines);
        // The gates affect only what is written to the log. The folder ends up the same in all
        // four cases.
        EXPECT_EQ(names_in(local_folder()), (std::vector<std::string> { "1|a.jpg", "1|b.jpg" }));
    }
}

TEST_F(GallerySync, the_saved_line_is_written_also_when_nothing_was_stored)
{
    serve("C.JPG", picture_bytes(20, 20, true));
    LogCapture log;
    {
        LogGates gates(true, false);
        sync({ rec("C.JPG", "1") });
    }
    EXPECT_EQ(log.count("<color=green>SALVO IN: " + local() + "1|C.JPG</color>"), 1);
    EXPECT_TRUE(names_in(local_folder()).empty());
}

// ---------------------------------------------------------------- the card gallery

TEST_F(GallerySync, a_card_gallery_reads_its_entries_and_its_own_folders)
{
    // The bytes follow the extension, so b.png really holds PNG data.
    for (const char* name : { "a.jpg", "plain.jpg", "b.png" })
        h.write(std::string("DATA/2/schede/3/gallery/") + name, picture_bytes(20, 20, std::string(name).ends_with(".jpg")));
    // Slides of the card shown before.
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> { noimg, noimg });
    ASSERT_EQ(tree.slide_count(), 2u);

    // The routine is only started here. No frame is run by the test before the next checks, so the
    // records and slides must already be replaced by the time the start returns, before the first
    // wait for a picture.
    engine::RoutineHandle handle = owner->start(
        tree.gallery->CreateGallery(std::string("schede/3"), std::vector<std::string> { "7|a.jpg", "plain.jpg", "8|b.png|extra" }),
        "card");
    // The old slides go at once: one placeholder slide per entry is there before any picture.
    EXPECT_EQ(tree.gallery->list_of_gallery_images.size(), 3u);
    EXPECT_EQ(tree.slide_count(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(record(i).sprite) << "no picture yet for " << i;
    ASSERT_TRUE(h.run_until([&] { return handle.done(); }, 20));

    ASSERT_EQ(tree.gallery->list_of_gallery_images.size(), 3u);
    EXPECT_EQ(record(0).timestamp, "7");
    EXPECT_EQ(record(0).filename, "a.jpg");
    // No "|": the whole entry is the name, with an empty timestamp.
    EXPECT_EQ(record(1).timestamp, "");
    EXPECT_EQ(record(1).filename, "plain.jpg");
    // Only the first two parts of "8|b.png|extra" count; what follows the second "|" is dropped.
    EXPECT_EQ(record(2).timestamp, "8");
    EXPECT_EQ(record(2).filename, "b.png");
    EXPECT_EQ(tree.slide_count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(record(i).sprite);
        EXPECT_NE(record(i).sprite, noimg);
    }
    fs::path folder = h.data_root / "2" / "schede" / "3" / "gallery";
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "7|a.jpg", "8|b.png", "|plain.jpg" }));

    // Opening the card again reads the stored jpg files.
    run(tree.gallery->CreateGallery(std::string("schede/3"), std::vector<std::string> { "7|a.jpg", "plain.jpg", "8|b.png" }));
    // Only the jpg files are counted. The folder now holds jpg files, so b.png is not listed and
    // its stored copy does not prevent another request.
    EXPECT_EQ(h.requests_to("/APP/DATA/2/schede/3/gallery/a.jpg"), 1);
    EXPECT_EQ(h.requests_to("/APP/DATA/2/schede/3/gallery/plain.jpg"), 1);
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "7|a.jpg", "8|b.png", "|plain.jpg" }));
}

// Server data that would leave the data folder: a home gallery record's name or timestamp, the
// home gallery's own folder, a card's folder. Each is refused before any file access or request,
// with one line; nothing changes in the test's folder, the sibling "outside" with its files
// included (a sync removes the files of its folder that the records do not name).
TEST_F(GallerySync, paths_that_would_leave_the_data_folder_touch_nothing)
{
    // Tells which input carries the bad path: a record's file name or timestamp, the local folder
    // passed for the home gallery, or the folder of a card.
    enum class Kind { Record, HomeFolder, CardFolder };
    struct Case {
        Kind kind;
        std::optional<std::string> path;
        std::optional<std::string> timestamp;
    };
    const std::string outside = (h.folder / "outside").string();
    // Both folders that the bad paths aim at exist and hold a picture file. A sync let through
    // would therefore have something to delete, and the snapshot would show it.
    fs::create_directories(h.folder / "outside" / "card" / "gallery");
    std::ofstream(h.folder / "outside" / "old.jpg") << "a file of someone else";
    std::ofstream(h.folder / "outside" / "card" / "gallery" / "old.jpg") << "a file of someone else";
    // The home folder case "/2/../../outside/" climbs out of "2" and then out of the data root,
    // ending in the folder beside it. Timestamps are judged too: ".." would only give the file
    // name "..|a.jpg", yet it is refused. Empty and missing names are treated the same way.
    const Case cases[] = {
        { Kind::Record, "../../../../escape.jpg", "1" },
        { Kind::Record, "../a.jpg", "1" },
        { Kind::Record, outside + "/escape.jpg", "1" },
        { Kind::Record, "sub/../../a.jpg", "1" },
        { Kind::Record, "a.jpg", "../../.." },
        { Kind::Record, "a.jpg", "/1" },
        { Kind::Record, "a.jpg", ".." },
        { Kind::Record, "", "1" },
        { Kind::Record, std::nullopt, "1" },
        { Kind::HomeFolder, h.data->root() + "/2/../../outside/", {} },
        { Kind::HomeFolder, outside + "/", {} },
        { Kind::CardFolder, "../../outside", {} },
        { Kind::CardFolder, outside + "/card", {} },
        { Kind::CardFolder, "schede/../../../x", {} },
    };
    // a.jpg can be downloaded, so a lack of requests comes from the refusal and not from a missing
    // file. ok.jpg is also stored with its current timestamp, so the good record is served from
    // disk and the request count can be required to be zero.
    serve("a.jpg", picture_bytes(20, 20, true));
    serve("ok.jpg", picture_bytes(20, 20, true));
    put_stored("1|ok.jpg", picture_bytes(20, 20, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("<none>") + " @ " + c.timestamp.value_or("<none>"));
        // Requests and folder contents are taken afresh for each case, so a failure is reported
        // under the case that caused it.
        h.server->clear_requests();
        auto before = snapshot(h.folder);
        LogCapture log;
        switch (c.kind) {
        case Kind::Record:
            // The bad record comes first, so this also shows that a refusal does not end the sync
            // for the records after it.
            sync({ rec(c.path, c.timestamp), rec("ok.jpg", "1") });
            ASSERT_TRUE(record(1).sprite);
            EXPECT_NE(record(1).sprite, noimg) << "the good record next to it is served";
            break;
        case Kind::HomeFolder:
            tree.gallery->list_of_gallery_images = { rec("a.jpg", "1") };
            run(tree.gallery->CreateGallery(*c.path, remote()));
            break;
        case Kind::CardFolder:
            run(tree.gallery->CreateGallery(*c.path, std::vector<std::string> { "1|a.jpg", "2|b.jpg" }));
            ASSERT_EQ(tree.slide_count(), 2u);
            EXPECT_EQ(tree.slide_picture(1), noimg);
            break;
        }
        EXPECT_EQ(record(0).sprite, noimg);
        EXPECT_EQ(tree.slide_picture(0), noimg);
        EXPECT_EQ(snapshot(h.folder), before);
        EXPECT_EQ(h.requests_to("/APP/DATA/"), 0);
        EXPECT_TRUE(log.contains("PERCORSO RIFIUTATO"));
    }
}

// ---------------------------------------------------------------- immediate builds

class GalleryBuild : public GalleryTest { };

TEST_F(GalleryBuild, from_pictures_and_from_records_without_downloads)
{
    std::vector<engine::PicturePtr> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(engine::Picture::from_bitmap(engine::Bitmap(10 + i, 10)));
    // Taken after the pictures are made, so only the builds themselves could change the count.
    // Unlike a sync, an immediate build releases nothing.
    auto releases = engine::picture_memory::release_count();
    tree.gallery->CreateGallery(pictures);
    ASSERT_EQ(tree.slide_count(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(tree.slide_picture(i), pictures[i]);
    EXPECT_EQ(tree.scroller->totalPages, 3);
    EXPECT_EQ(tree.gallery->list_of_gallery_images.size(), 3u);
    h.frames(3);
    EXPECT_EQ(tree.pin_names(), (std::vector<std::string> { "0", "1", "2" }));

    // The pictures are handed over in another order and with names the server does not have. The
    // slides have to follow the records' own pictures, and no request may go out for the names.
    std::vector<classGallery> records { { "x.jpg", "1", pictures[2] }, { "y.jpg", "1", pictures[0] } };
    tree.gallery->CreateGallery(records);
    ASSERT_EQ(tree.slide_count(), 2u);
    EXPECT_EQ(tree.slide_picture(0), pictures[2]);
    EXPECT_EQ(tree.slide_picture(1), pictures[0]);
    EXPECT_EQ(tree.scroller->totalPages, 2);
    h.frames(3);
    EXPECT_EQ(tree.pin_names(), (std::vector<std::string> { "0", "1" }));

    EXPECT_EQ(engine::picture_memory::release_count(), releases);
    EXPECT_EQ(h.requests_to("/APP/DATA/"), 0);
}

TEST_F(GalleryBuild, an_empty_list_keeps_the_slides_and_neither_build_shows_the_gallery)
{
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> { noimg, noimg });
    tree.scroller->PressRight();
    // With two slides the scroll range from 0 to 1 has its second page at 1, so the target is away
    // from the start before the empty build resets it.
    ASSERT_EQ(tree.scroller->targetPos, 1.0f);
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> {});
    EXPECT_EQ(tree.slide_count(), 2u);
    EXPECT_EQ(tree.scroller->targetPos, 0.0f);
    tree.gallery->CreateGallery(std::vector<classGallery> {});
    EXPECT_EQ(tree.slide_count(), 2u);

    // A sync makes a hidden gallery visible again; an immediate build replaces the slides and
    // leaves the visibility to its caller.
    tree.node->set_shown(false);
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> { noimg, noimg, noimg });
    EXPECT_FALSE(tree.node->shown());
    EXPECT_EQ(tree.slide_count(), 3u);
}

// An empty picture pointer leaves the slide as the template made it. It is not turned into the
// no-image picture, which a sync puts in for a failed download.
TEST_F(GalleryBuild, a_slide_given_no_picture_keeps_the_template_picture)
{
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> { nullptr, noimg });
    EXPECT_EQ(tree.slide_picture(0), template_picture());
    EXPECT_EQ(tree.slide_picture(1), noimg);
}

TEST_F(GalleryBuild, pins_are_the_shown_toggles_of_the_pins_subtree)
{
    // Each pin carries two toggles, one on itself and one on a hidden child. Two pins thus bring
    // four toggles, of which only the two shown ones may enter the list; a hidden one would shift
    // the pins against the pages.
    tree.gallery->pinPrefab = [] {
        auto pin = std::make_unique<engine::Node>("Pin");
        pin->add_component<engine::Toggle>();
        auto& hidden = pin->add_child("HiddenToggle");
        hidden.add_component<engine::Toggle>();
        hidden.set_shown(false);
        return pin;
    };
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> { noimg, noimg });
    h.frames(3);
    ASSERT_EQ(tree.gallery->list_of_pins.size(), 2u);
    // Compares node identity, so the list has to hold the pins themselves in the order of the
    // container's children.
    EXPECT_EQ(&tree.gallery->list_of_pins[0]->node(), tree.pins->child(0));
    EXPECT_EQ(&tree.gallery->list_of_pins[1]->node(), tree.pins->child(1));
}

TEST_F(GalleryBuild, a_gallery_without_pins_container_builds_no_pins)
{
    tree.node->remove(engine::Removal::Now);
    // The tree is assigned anew because its members still refer to the gallery just removed. The
    // new one has no container for pins, so two slides, normally enough for pins, must produce
    // none.
    tree = attach_gallery(loop.root(), { .name = "GalleryScheda", .pins = false });
    tree.gallery->CreateGallery(std::vector<engine::PicturePtr> { noimg, noimg });
    h.frames(3);
    EXPECT_TRUE(tree.gallery->list_of_pins.empty());
    EXPECT_EQ(tree.slide_count(), 2u);
}

// ---------------------------------------------------------------- the name rules

TEST(GalleryNames, is_new_data)
{
    // True means the file has to be downloaded. The search takes the stored names in the order
    // given and stops at the first with the same file name; the timestamps of that pair alone give
    // the answer.
    struct Case {
        const char* remote;
        std::vector<std::string> files;
        bool expected;
    };
    const Case cases[] = {
        { "1|a.jpg", {}, true },
        { "1|a.jpg", { "1|a.jpg" }, false },
        { "2|a.jpg", { "1|a.jpg" }, true },
        { "1|a.jpg", { "1|b.jpg" }, true },
        { "1|a.jpg", { "a.jpg", "1|a.jpg" }, false }, // names without "|" are skipped
        { "2|a.jpg", { "1|a.jpg", "2|a.jpg" }, true }, // the first of the name decides
        { "1|a.jpg", { "1|a.jpg", "2|a.jpg" }, false },
        { "1|a.jpg|x", { "1|a.jpg|y" }, false },      // up to a second "|"
        { "a.jpg", { "a.jpg", "1|a.jpg" }, true },    // no "|" in the remote name: nothing matches
        { "|a.jpg", { "|a.jpg" }, false },
        { "|a.jpg", { "1|a.jpg" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(GalleryMgr::isNewData(c.remote, c.files), c.expected);
    }
}

TEST(GalleryNames, still_exists_on_server)
{
    // The third record has no timestamp at all, to be matched by a stored name that starts with
    // "|".
    const std::vector<classGallery> records { rec("a.jpg", "1"), rec("b.png", "2"), rec("c.jpg", std::nullopt) };
    struct Case {
        const char* local;
        bool expected;
    };
    // Name and timestamp have to fit the same record: "2|a.jpg" is refused although 2 is the
    // timestamp of b.png. A third part is ignored, so "1|a.jpg|old" counts as "1|a.jpg".
    const Case cases[] = {
        { "1|a.jpg", true },
        { "2|a.jpg", false },
        { "2|b.png", true },
        { "1|b.png", false },
        { "1|z.jpg", false },
        { "|c.jpg", true }, // a missing timestamp is the empty one the stored name was built with
        { "1|a.jpg|old", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(GalleryMgr::stillExistsOnServer(c.local, records), c.expected);
    }

    LogCapture log;
    EXPECT_FALSE(GalleryMgr::stillExistsOnServer("a.jpg", records));
    // The missing "|" is reported once for each record compared, which makes three lines for three
    // records.
    ASSERT_EQ(log.lines.size(), 3u);
    for (auto& line : log.lines) {
        EXPECT_EQ(line.level, engine::LogLevel::Error);
        EXPECT_EQ(line.text, "il file locale a.jpg non ha il timestamp");
    }
    // Without records there is no comparison, so the answer is false and no line is added even
    // though the name has no "|".
    EXPECT_FALSE(GalleryMgr::stillExistsOnServer("x.jpg", {}));
    EXPECT_EQ(log.lines.size(), 3u);
}

}
}
