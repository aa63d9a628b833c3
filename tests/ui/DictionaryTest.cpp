// Hyphenation dictionaries read when their language is chosen, off the frame thread: Debian's
// German dictionary fed through a pipe, so the test decides when the read can end. Until then
// the text is laid out without hyphens and frames go on; once it is read, the text is laid out
// again once, hyphenated. A read that never ends does not keep the process from exiting (this
// test binary exits with one left waiting on its pipe).
#include "support/UiScene.h"

#include "engine/ui/Hyphenator.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace engine;

namespace {

namespace fs = std::filesystem;

// GUIDA_HYPHEN_DIR points at `dir` while the hyphenator of `tag` is made (that starts its read).
Hyphenator& open_in(const fs::path& dir, const std::string& tag)
{
    const char* old = std::getenv("GUIDA_HYPHEN_DIR");
    const std::string saved = old ? old : "";
    ::setenv("GUIDA_HYPHEN_DIR", dir.c_str(), 1);
    Hyphenator& h = Hyphenator::for_language(tag);
    if (old)
        ::setenv("GUIDA_HYPHEN_DIR", saved.c_str(), 1);
    else
        ::unsetenv("GUIDA_HYPHEN_DIR");
    return h;
}

// A loop laying out one label in a box too narrow for its long German word.
struct OneLabel {
    FrameLoop loop;
    TextLabel* label { nullptr };
    OneLabel()
    {
        uitest::set_phone_screen(loop);
        ui::install(loop);
        Node& n = loop.root().add_child("label");
        n.place({ 0, 1 }, { 420, 400 });
        label = &n.add_component<TextLabel>("Die Veranstaltungskalender");
        label->set_font_size(40);
    }
};

fs::path fresh_folder()
{
    std::random_device rd;
    auto p = fs::temp_directory_path() / ("guida-dictionary-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

TEST(Dictionary, ALanguageChosenBeforeItsDictionaryIsReadIsHyphenatedOnceItIsAndNoFrameWaits)
{
    const fs::path german = fs::path(Hyphenator::dictionary_dir()) / "hyph_de_DE.dic";
    ASSERT_TRUE(fs::exists(german)) << german;
    const fs::path dir = fresh_folder();
    // A tag of its own, so no other test has read this dictionary already.
    const std::string tag = "dx";
    ASSERT_EQ(::mkfifo((dir / ("hyph_" + tag + ".dic")).c_str(), 0600), 0);

    OneLabel scene;
    FrameLoop& loop = scene.loop;
    TextLabel& label = *scene.label;

    open_in(dir, tag);
    TextSettings::of(loop).set_language(tag);
    EXPECT_TRUE(TextSettings::of(loop).dictionary_pending());

    // Frames run while the read cannot end: the pipe has no writer until they are done. If one
    // waited for the dictionary, the writer below would give up waiting for them and the check
    // after it would fail (instead of the test hanging).
    std::atomic<bool> frames_done { false };
    std::atomic<bool> wrote_before_frames { false };
    std::thread writer([&] {
        for (int i = 0; i < 1000 && !frames_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wrote_before_frames = !frames_done;
        std::ifstream in(german, std::ios::binary);
        std::ofstream out(dir / ("hyph_" + tag + ".dic"), std::ios::binary);
        out << in.rdbuf();
    });
    for (int i = 0; i < 10; ++i)
        loop.run_frame(1.0 / 60);
    const auto& before = label.layout();
    ASSERT_GE(before.lines.size(), 2u);
    EXPECT_EQ(before.lines[0].text, "Die") << "no hyphens before the dictionary is read";
    const std::uint64_t unhyphenated = label.layout_serial();
    frames_done = true;
    writer.join();
    EXPECT_FALSE(wrote_before_frames) << "a frame waited for the dictionary";

    // Once read, the next frame lays the text out again, hyphenated, and only once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!open_in(dir, tag).ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(open_in(dir, tag).ready());
    loop.run_frame(1.0 / 60);
    const auto& after = label.layout();
    EXPECT_FALSE(TextSettings::of(loop).dictionary_pending());
    ASSERT_GE(after.lines.size(), 2u);
    EXPECT_EQ(after.lines[0].ending, LaidLine::Ending::Hyphen);
    EXPECT_NE(after.lines[0].text, "Die");
    const std::uint64_t hyphenated = label.layout_serial();
    EXPECT_NE(hyphenated, unhyphenated);
    for (int i = 0; i < 3; ++i)
        loop.run_frame(1.0 / 60);
    label.layout();
    EXPECT_EQ(label.layout_serial(), hyphenated);
    fs::remove_all(dir);
}

TEST(Dictionary, AReadInProgressIsLeftBehindWhenItsHyphenatorGoes)
{
    // Nobody ever writes into this pipe: the read waits in open() until the process ends, and
    // neither the hyphenator going nor the exit waits for it.
    const fs::path dir = fresh_folder();
    ASSERT_EQ(::mkfifo((dir / "hyph_dy.dic").c_str(), 0600), 0);
    {
        Hyphenator h((dir / "hyph_dy.dic").string());
        EXPECT_FALSE(h.ready());
        EXPECT_TRUE(h.points("Veranstaltungskalender").empty());
    }
    open_in(dir, "dy");
    EXPECT_FALSE(open_in(dir, "dy").ready());
}

TEST(Dictionary, AHeadlessRunAtAFixedStepWaitsForTheDictionarySoItsLinesAreTheSameEveryTime)
{
    OneLabel scene;
    TextSettings& settings = TextSettings::of(scene.loop);
    settings.set_wait_for_dictionaries(true);
    settings.set_language("de");
    scene.loop.run_frame(1.0 / 60);
    EXPECT_FALSE(settings.dictionary_pending());
    EXPECT_EQ(scene.label->layout().lines[0].ending, LaidLine::Ending::Hyphen);
}

}
