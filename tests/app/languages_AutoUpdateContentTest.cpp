// AutoUpdateContent: the text chosen for a language (a controller that is not on screen holds
// the language and the texts), and the picture mode against the in-process content server with
// the content cache in a real data folder.
#include "languages_fixture.h"

#include "engine/storage/Preferences.h"
#include "engine/ui/AspectFitter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace guida::testing {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::optional<std::string>>;

// ---------------------------------------------------------------- text mode

class AutoUpdateText : public ::testing::Test {
protected:
    AppHarness harness { "autotext" };
    // Never attached: it only holds the chosen language and the texts the captions read.
    MANAGER manager;
    InterfaceMgr holder;

    // The captions look up the controller for themselves, so it is put in place before a loop
    // exists to run them.
    void SetUp() override
    {
        MANAGER::instance = &manager;
        GuideContent::install(&manager);
        manager.interfaceHome = &holder;
        harness.new_loop();
    }

    // Builds a node with a label reading "layout" and an AutoUpdateContent beside it. A label
    // still showing "layout" later is one the component has not written to. The returned pointer
    // belongs to the loop's tree.
    engine::TextLabel* add_caption(const std::string& idContent, AutoUpdateContent::Type tipo = AutoUpdateContent::Type::text)
    {
        auto node = std::make_unique<engine::Node>("caption");
        auto* label = &node->add_component<engine::TextLabel>("layout");
        auto& au = node->add_component<AutoUpdateContent>();
        // Position and type are set before the node joins the tree, so the component has them from
        // its first frame.
        au.idContent = idContent;
        au.tipo = tipo;
        harness.loop->root().add_child(std::move(node));
        return label;
    }
};

TEST_F(AutoUpdateText, ChoosesTheTextOfTheLanguageWithItsFallbacks)
{
    struct Case {
        const char* what;
        Texts testo;
        const char* idLingua;
        const char* shown;
    };
    // The language counts from 1: "2" picks "due". A number outside the list, or something that is
    // not a number, picks the first text, as does an empty or null text in the chosen place. The
    // escapes are replaced after the choice, so a fallback text gets its line break too.
    const Case cases[] = {
        { "language 1", { "uno", "due" }, "1", "uno" },
        { "language 2", { "uno", "due" }, "2", "due" },
        { "no language chosen yet", { "uno", "due" }, "0", "uno" },
        { "beyond the list", { "uno", "due" }, "3", "uno" },
        { "negative", { "uno", "due" }, "-4", "uno" },
        { "not a number", { "uno", "due" }, "it", "uno" },
        { "empty text falls back", { "uno", "" }, "2", "uno" },
        { "null text falls back", { "uno", std::nullopt }, "2", "uno" },
        { "empty first text too", { "", "" }, "2", "" },
        { "no texts at all", {}, "1", "" },
        { "backslash-n", { "prima\\nseconda" }, "1", "prima\nseconda" },
        { "backslash-t", { "a\\tb" }, "1", "a\tb" },
        { "fallback is replaced too", { "uno\\ndue", "" }, "2", "uno\ndue" },
        { "real line break stays", { "x\ny" }, "1", "x\ny" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new loop for each case, so the caption of the case before does not run alongside this
        // one.
        harness.new_loop();
        holder.list_of_interface_texts = { classTextUI { "id", c.testo } };
        manager.idLingua = c.idLingua;
        auto* label = add_caption("1");
        harness.frame();
        EXPECT_EQ(label->text(), c.shown);
    }
}

TEST_F(AutoUpdateText, LiteralBackslashNShowsTheWordsOnTwoLines)
{
    // In the source "\\n" is a backslash followed by the letter n, two characters, as the text
    // arrives in a document; the component has to turn them into a real line break.
    holder.list_of_interface_texts = { classTextUI { "id", { "Benvenuti\\nWelcome" } } };
    manager.idLingua = "1";
    auto* label = add_caption("1");
    // With wrapping off, a second line can only come from the replaced line break and not from a
    // narrow label.
    label->set_wrap(engine::Wrap::None);
    harness.frame();
    auto lines = label->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0].text, "Benvenuti");
    EXPECT_EQ(lines[1][0].text, "Welcome");
}

TEST_F(AutoUpdateText, PositionsThatNameNoEntryLeaveTheLabelAlone)
{
    holder.list_of_interface_texts = { classTextUI { "id", { "uno" } } };
    manager.idLingua = "1";
    // The list has one entry, so "1" would be the only good position. "0" and "2" fall just
    // outside it, "1x" has a tail after its number, and the last is too large for a 32-bit
    // integer.
    for (const char* id : { "", "abc", "0", "-1", "2", "1x", "99999999999" }) {
        SCOPED_TRACE(id);
        auto* label = add_caption(id);
        // The revision is taken before the frames run, so the check also catches a label that was
        // rewritten with the same words.
        auto revision = label->revision();
        harness.frames(3);
        EXPECT_EQ(label->text(), "layout");
        EXPECT_EQ(label->revision(), revision);
    }
}

TEST_F(AutoUpdateText, DrawsOnlyOnceALanguageAndTheTextsAreThere)
{
    // Neither a language nor any text is there yet; the steps below add them one at a time to the
    // same two captions.
    manager.idLingua = "";
    auto* label = add_caption("2");
    auto* picture_mode = add_caption("1", AutoUpdateContent::Type::image);
    harness.frames(3);
    EXPECT_EQ(label->text(), "layout");

    manager.idLingua = "1";
    // A language and one entry are there, but the caption wants position 2.
    holder.list_of_interface_texts = { classTextUI { "a", { "uno" } } };
    harness.frames(3);
    EXPECT_EQ(label->text(), "layout") << "entry 2 has not arrived";

    // The caption was made long before its entry, and one frame is enough for it to pick the entry
    // up.
    holder.list_of_interface_texts.push_back(classTextUI { "b", { "due", "two" } });
    harness.frame();
    EXPECT_EQ(label->text(), "due");
    EXPECT_EQ(picture_mode->text(), "layout") << "image mode draws no text";

    // A change of language reaches a caption already drawn, without building it again.
    manager.idLingua = "2";
    harness.frame();
    EXPECT_EQ(label->text(), "two");
}

TEST_F(AutoUpdateText, WithoutControllerOrLabelNothingHappens)
{
    // This node has the component but no label to write to; the frames below only have to pass
    // without trouble.
    auto bare = std::make_unique<engine::Node>("bare");
    bare->add_component<AutoUpdateContent>().idContent = "1";
    harness.loop->root().add_child(std::move(bare));
    holder.list_of_interface_texts = { classTextUI { "a", { "uno" } } };
    manager.idLingua = "1";
    harness.frames(2);

    // Takes the controller away from both places it was installed, then makes a caption while
    // there is none.
    MANAGER::instance = nullptr;
    GuideContent::install(nullptr);
    auto* label = add_caption("1");
    harness.frames(2);
    EXPECT_EQ(label->text(), "layout");
    // The caption made without a controller has not given up: it shows its text in the first frame
    // after one is back.
    MANAGER::instance = &manager;
    GuideContent::install(&manager);
    harness.frame();
    EXPECT_EQ(label->text(), "uno");
}

// ---------------------------------------------------------------- image mode

struct PictureNode {
    // These pointers look into the loop's tree and own nothing; they hold until their node is
    // removed or the tree is replaced.
    engine::Node* frame { nullptr };
    engine::Node* node { nullptr };
    engine::ImageView* image { nullptr };
    engine::AspectFitter* aspect { nullptr };
    AutoUpdateContent* au { nullptr };
    zb_WebRequest* manager_web { nullptr };
};

class AutoUpdateImage : public ::testing::Test {
protected:
    AppHarness harness { "autoimage" };

    // "[ MANAGER ]" carries the web request service; the picture node sits in a frame.
    PictureNode attach(const std::string& name, const std::string& contentUrl, engine::AspectMode mode = engine::AspectMode::FitInParent)
    {
        auto& loop = harness.new_loop();
        PictureNode p;
        auto root = std::make_unique<engine::Node>("Card");
        // The test never hands this service to the picture component. The logo test checks that
        // the component's zb_Web ends up pointing at it.
        p.manager_web = &root->add_child("[ MANAGER ]").add_component<zb_WebRequest>();
        p.frame = &root->add_child("frame");
        p.node = &p.frame->add_child(name);
        p.image = &p.node->add_component<engine::ImageView>();
        p.aspect = &p.node->add_component<engine::AspectFitter>();
        p.au = &p.node->add_component<AutoUpdateContent>();
        p.au->tipo = AutoUpdateContent::Type::image;
        // Everything the component reads at its creation is set before the tree is attached below;
        // a path set later would miss the fetch made at that moment.
        p.au->contentUrl = contentUrl;
        p.au->m_aspetMode = mode;
        loop.root().add_child(std::move(root));
        return p;
    }

    // Writes into the device's data folder, as if an earlier run had saved the file; harness.write
    // instead puts a file on the server's side.
    void store(const std::string& relative, const std::vector<std::uint8_t>& bytes)
    {
        auto p = harness.data_root / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::set<std::string> files_in(const std::string& relative) const
    {
        std::set<std::string> names;
        std::error_code ec;
        // With the error code, a folder that does not exist gives an empty set instead of an
        // exception. Subfolders are left out.
        for (auto& e : fs::directory_iterator(harness.data_root / relative, ec))
            if (e.is_regular_file())
                names.insert(e.path().filename().string());
        return names;
    }

    // Counts the requests for content files, so 0 shows that a picture came from the device's
    // folder.
    int data_requests() const { return harness.requests_to("/APP/DATA/"); }
};

void expect_size(const engine::PicturePtr& picture, int w, int h)
{
    // A null picture ends this helper before the size is read; the calling test goes on.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmap().width, w);
    EXPECT_EQ(picture->bitmap().height, h);
}

TEST_F(AutoUpdateImage, LogoWithStoredTimestampUsesTheFileStampedWithIt)
{
    LogCapture log;
    // The value is the timestamp, a bar and the file name, and the saved file bears the same name.
    // The two copies differ in size, 40 by 20 on the device and 90 by 30 on the server, so the
    // size tells which one was shown.
    harness.prefs->set_string("2_Logo", "T5|Logo.png");
    store("2/logo/T5|Logo.png", picture_bytes(40, 20));
    harness.write("DATA/2/logo/Logo.png", picture_bytes(90, 30));

    PictureNode p = attach("imgLogoHome", "logo/Logo.png");
    harness.frames(3);

    EXPECT_EQ(p.au->zb_Web, p.manager_web);
    expect_size(p.image->picture(), 40, 20);
    // The ratio is width over height, 40 / 20.
    EXPECT_FLOAT_EQ(p.aspect->ratio(), 2.0f);
    EXPECT_EQ(p.aspect->mode(), engine::AspectMode::FitInParent);
    EXPECT_EQ(data_requests(), 0);
    EXPECT_TRUE(log.contains("LEGGO DAL SALVATAGGIO 2_Logo il valore T5|Logo.png"));
    EXPECT_FALSE(log.contains("[ ERRORE ]"));
    EXPECT_EQ(files_in("2/logo"), (std::set<std::string> { "T5|Logo.png" }));
}

TEST_F(AutoUpdateImage, LogoWithoutUsableStoredValueClearsTheFolderAndUsesZero)
{
    // Nothing stored, and a value with no bar and file name: both must end in the same way.
    const std::optional<std::string> stored_values[] = { std::nullopt, "T5" };
    for (const auto& stored : stored_values) {
        SCOPED_TRACE(stored.value_or("(nothing stored)"));
        LogCapture log;
        harness.prefs->remove("2_Logo");
        if (stored)
            harness.prefs->set_string("2_Logo", *stored);
        std::error_code ec;
        // The round before left its download here, and a file already saved would change what this
        // round fetches.
        fs::remove_all(harness.data_root / "2/logo", ec);
        // Two old files, one of them with another name, show that the whole folder is emptied and
        // not just the older copies of Logo.png.
        store("2/logo/T4|Logo.png", picture_bytes(4, 4));
        store("2/logo/T4|Altro.png", picture_bytes(4, 4));
        harness.write("DATA/2/logo/Logo.png", picture_bytes(90, 30));
        harness.server->clear_requests();

        PictureNode p = attach("imgLogo", "logo/Logo.png");
        ASSERT_TRUE(harness.run_until([&] { return bool(p.image->picture()); }, 10));

        expect_size(p.image->picture(), 90, 30);
        EXPECT_FLOAT_EQ(p.aspect->ratio(), 3.0f);
        EXPECT_EQ(data_requests(), 1);
        // With no usable timestamp the download is saved under 0, and it is the only file left.
        EXPECT_EQ(files_in("2/logo"), (std::set<std::string> { "0|Logo.png" }));
        EXPECT_TRUE(log.contains("LEGGO DAL SALVATAGGIO 2_Logo il valore " + stored.value_or("")));
        EXPECT_TRUE(log.contains("[ ERRORE ] LOGO NON E' ANCORA STATO SCARICATO"));
    }
}

TEST_F(AutoUpdateImage, OrdinaryPictureUsesTimestampZeroAndKeepsTheFolder)
{
    LogCapture log;
    // An old file in the picture's own folder. It must still be there at the end, since only the
    // logo's folder is emptied.
    store("2/foto/sub/T1|old.png", picture_bytes(4, 4));
    harness.write("DATA/2/foto/sub/pic.jpg", picture_bytes(64, 32, true));

    PictureNode p = attach("imgFoto", "foto/sub/pic.jpg", engine::AspectMode::EnvelopeParent);
    ASSERT_TRUE(harness.run_until([&] { return bool(p.image->picture()); }, 10));

    expect_size(p.image->picture(), 64, 32);
    EXPECT_FLOAT_EQ(p.aspect->ratio(), 2.0f);
    EXPECT_EQ(p.aspect->mode(), engine::AspectMode::EnvelopeParent);
    // The new file joins the old one, with 0 as its timestamp.
    EXPECT_EQ(files_in("2/foto/sub"), (std::set<std::string> { "T1|old.png", "0|pic.jpg" }));
    EXPECT_FALSE(log.contains("LEGGO DAL SALVATAGGIO"));
}

TEST_F(AutoUpdateImage, LogoSchedaHidesItsFrameWhenNoPictureComes)
{
    struct Case {
        const char* what;
        const char* contentUrl;
        bool on_server;
        bool frame_shown;
        int requests;
    };
    // A path needs both a folder and a file name. Without either one no request is made and the
    // frame is hidden, just as when the server has no such file.
    const Case cases[] = {
        { "picture found", "loghi/L.png", true, true, 1 },
        { "picture missing", "loghi/L.png", false, false, 1 },
        { "path without folder", "L.png", true, false, 0 },
        { "path without file name", "loghi/", true, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears the device's copy as well as the server's, or the picture saved by the first case
        // would still be found in the second.
        fs::remove_all(harness.data_root / "2", ec);
        fs::remove_all(harness.content / "DATA", ec);
        if (c.on_server) {
            harness.write("DATA/2/loghi/L.png", picture_bytes(10, 10));
            // This file does exist on the server, so the case without a folder fails because of
            // its path and not for want of a picture.
            harness.write("DATA/2/L.png", picture_bytes(10, 10));
        }
        harness.server->clear_requests();

        PictureNode p = attach("LogoScheda", c.contentUrl);
        // Waits for either ending, the picture or the hidden frame. The frames after it give a
        // late change time to show before the checks.
        harness.run_until([&] { return p.image->picture() || !p.frame->shown(); }, 10);
        harness.frames(2);

        EXPECT_EQ(p.frame->shown(), c.frame_shown);
        EXPECT_EQ(bool(p.image->picture()), c.frame_shown);
        EXPECT_EQ(data_requests(), c.requests);
    }
}

// The card screen's way: a caller waits for ScaricaContenuto with its own mode.
engine::Routine<> show_logo(AutoUpdateContent* au, std::string path, std::shared_ptr<bool> finished)
{
    // The path is taken by value, so the routine keeps its own copy across the wait. The flag is
    // shared, so it outlives whichever of the test and the routine ends first.
    engine::Routine<> logo = au->ScaricaContenuto(std::move(path), engine::AspectMode::FitInParent);
    // The line after this runs only once the component's routine has ended, which is what lets the
    // tests read the flag as "the caller was resumed".
    co_await std::move(logo);
    *finished = true;
}

TEST_F(AutoUpdateImage, CallerWaitsForThePictureWithItsOwnMode)
{
    harness.write("DATA/2/schede/5/logo.png", picture_bytes(30, 60));
    // The node's own mode differs from the one show_logo passes, so the mode checked at the end
    // shows which of the two was used.
    PictureNode p = attach("au_logo", "", engine::AspectMode::EnvelopeParent);
    harness.frames(2);
    EXPECT_EQ(data_requests(), 0) << "nothing to fetch at creation without a path";

    auto& caller = p.frame->add_component<zb_WebRequest>(); // any component can own the wait
    auto finished = std::make_shared<bool>(false);
    caller.start(show_logo(p.au, "schede/5/logo.png", finished), "card logo");
    ASSERT_TRUE(harness.run_until([&] { return *finished; }, 10));

    expect_size(p.image->picture(), 30, 60);
    // 30 / 60: a picture taller than it is wide gives a ratio below 1.
    EXPECT_FLOAT_EQ(p.aspect->ratio(), 0.5f);
    EXPECT_EQ(p.aspect->mode(), engine::AspectMode::FitInParent);
}

TEST_F(AutoUpdateImage, RemovedWhileDownloadingEndsItsCallerWithoutAPicture)
{
    harness.write("DATA/2/schede/5/logo.png", picture_bytes(30, 60));
    // The gate holds the answer until it is opened, so the removal below is sure to fall in the
    // middle of the download.
    harness.server->set_fault({ .path = "/APP/DATA/2/schede/5/logo.png", .gate = "logo" });
    PictureNode p = attach("LogoScheda", "");
    // The caller sits on the card, above the node to be removed, so it survives the removal and
    // can still be resumed.
    auto& caller = p.frame->parent()->add_component<zb_WebRequest>();
    auto finished = std::make_shared<bool>(false);
    caller.start(show_logo(p.au, "schede/5/logo.png", finished), "card logo");
    // The request must have reached the gate before the node goes, or the test would remove it
    // before any download had begun.
    ASSERT_TRUE(harness.run_until([&] { return harness.server->waiting_at("logo") == 1; }, 10));
    ASSERT_FALSE(*finished);

    // From here on p.node, p.image, p.aspect and p.au point at removed objects; only the frame and
    // what lies above it may still be used.
    p.node->remove(engine::Removal::Now);
    harness.server->open_gate("logo");
    // The caller's wait must end even though the component it waited for is gone; otherwise a card
    // screen would hang on its logo.
    ASSERT_TRUE(harness.run_until([&] { return *finished; }, 10));
    // The answer is free to arrive during these frames, and it must not bring anything back into
    // the frame, whose only child was the removed node.
    harness.frames(30);
    EXPECT_EQ(p.frame->child_count(), 0u);
}

}
}
