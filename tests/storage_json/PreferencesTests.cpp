/*
 * Checks a small store of integer and string settings kept in a JSON file, both in memory and
 * after a second object reads the same folder. Each test gets its own temporary folder, so a test
 * starts with no file unless it writes one. Tests of damaged files and failed saves also swap in a
 * log sink and count error lines: trouble is expected to show up as a single line in the log, with
 * the store still usable.
 */
#include "engine/storage/Preferences.h"

#include "engine/core/Log.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Collects the error lines written while it lives.
class ErrorLines {
public:
    ErrorLines()
    {
        // set_sink hands back the sink it replaces, which is kept for the destructor. The lambda
        // holds this object's address, so the object must stay where it is while the sink is
        // installed.
        m_previous = log::set_sink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error)
                m_lines.emplace_back(text);
        });
    }
    // Runs before the members are destroyed, so the sink is gone by the time m_lines is.
    ~ErrorLines() { log::set_sink(std::move(m_previous)); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    log::Sink m_previous;
    std::vector<std::string> m_lines;
};

// GoogleTest builds a new fixture for each test, so no settings leak from one test into the next.
class PreferencesTest : public ::testing::Test {
protected:
    // Must be declared before m_folder, which is initialised from its path.
    TempFolder m_temp;
    DataFolder m_folder { m_temp.path() };

    void put_file(std::string_view content)
    {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // can be read at once. Opening it also discards earlier content, and binary mode keeps the
        // bytes as given.
        std::ofstream(m_temp.path() + "/preferences.json", std::ios::binary) << content;
    }
};

}

TEST_F(PreferencesTest, ReadsWhatItWasGiven)
{
    Preferences prefs(m_folder);
    EXPECT_FALSE(prefs.has_key("lingua"));
    // Without a fallback an absent key gives nullopt; with one it gives the fallback.
    EXPECT_EQ(prefs.get_int("lingua"), std::nullopt);
    EXPECT_EQ(prefs.get_int("lingua", 5), 5);
    EXPECT_EQ(prefs.get_string("lingua"), std::nullopt);
    EXPECT_EQ(prefs.get_string("lingua", "it"), "it");

    prefs.set_int("interface", 2);
    prefs.set_string("lingua", "en");
    EXPECT_TRUE(prefs.has_key("interface"));
    EXPECT_EQ(prefs.get_int("interface"), 2);
    EXPECT_EQ(prefs.get_string("lingua"), "en");

    // Each kind reads only as itself.
    EXPECT_EQ(prefs.get_string("interface"), std::nullopt);
    // The fallback also applies when the key exists but holds the other kind.
    EXPECT_EQ(prefs.get_string("interface", "x"), "x");
    EXPECT_EQ(prefs.get_int("lingua"), std::nullopt);
    EXPECT_EQ(prefs.get_int("lingua", -1), -1);

    // Setting the other kind replaces the entry.
    prefs.set_string("interface", "due");
    EXPECT_EQ(prefs.get_int("interface"), std::nullopt);
    EXPECT_EQ(prefs.get_string("interface"), "due");

    // Removing a key that was never set, as below, is allowed and does nothing visible.
    prefs.remove("interface");
    EXPECT_FALSE(prefs.has_key("interface"));
    prefs.remove("never there");
}

TEST_F(PreferencesTest, SurvivesARestart)
{
    {
        // The inner scope ends this object before the next one reads the file, as a restart would.
        Preferences prefs(m_folder);
        prefs.set_int("version_home", 41);
        prefs.set_int("version_home", 42);
        // Both ends of the int range must come back exactly.
        prefs.set_int("lowest", INT_MIN);
        prefs.set_int("highest", INT_MAX);
        prefs.set_string("lingua", "de");
        prefs.set_string("empty", "");
        // Quotes, a line break, a backslash and characters beyond ASCII all have to survive
        // escaping and reading back.
        prefs.set_string("quoted", "a \"b\"\n\\c città 😀");
        prefs.set_int("gone", 1);
        prefs.remove("gone");
    }
    Preferences again(m_folder);
    EXPECT_EQ(again.get_int("version_home"), 42);
    EXPECT_EQ(again.get_int("lowest"), INT_MIN);
    EXPECT_EQ(again.get_int("highest"), INT_MAX);
    EXPECT_EQ(again.get_string("lingua"), "de");
    EXPECT_EQ(again.get_string("empty"), "");
    EXPECT_EQ(again.get_string("quoted"), "a \"b\"\n\\c città 😀");
    EXPECT_FALSE(again.has_key("gone"));

    // Atomic saves leave only the file itself behind.
    EXPECT_EQ(m_folder.list_files(m_folder.root(), "*").value(), std::vector<std::string> { "preferences.json" });
}

TEST_F(PreferencesTest, EntriesInKeyOrder)
{
    Preferences prefs(m_folder);
    prefs.set_string("zeta", "z");
    prefs.set_int("alpha", 1);
    prefs.set_int("Beta", 2);
    using Entries = std::vector<std::pair<std::string, Preferences::Value>>;
    // The order is by byte value, so "Beta" comes before "alpha": capital letters sort ahead of
    // small ones.
    const Entries expected { { "Beta", 2 }, { "alpha", 1 }, { "zeta", std::string("z") } };
    EXPECT_EQ(prefs.entries(), expected);
    // The first object is still alive here, so changes must reach the file as they are made and
    // not on destruction.
    EXPECT_EQ(Preferences(m_folder).entries(), expected);
}

TEST_F(PreferencesTest, OwnFileName)
{
    Preferences mine(m_folder, "mine.json");
    mine.set_int("a", 1);
    EXPECT_TRUE(fs::exists(m_temp.path() + "/mine.json"));
    // The default file is a separate store and sees nothing of mine.json.
    EXPECT_FALSE(Preferences(m_folder).has_key("a"));
    EXPECT_EQ(Preferences(m_folder, "mine.json").get_int("a"), 1);
}

TEST_F(PreferencesTest, DamagedFileLogsOneLineAndStartsEmpty)
{
    // Covers an empty file, broken JSON, valid JSON that is not an object, and an object with no
    // usable entry. In the last, 99999999999 is an integer but does not fit in an int, and its six
    // bad entries still make one line between them.
    const std::string_view damaged[] = {
        "",
        "{\"lingua\": \"it\"",
        "not json at all",
        "[1, 2]",
        "\"text\"",
        "\xFF\xFE{}",
        "{\"a\": {\"b\": 1}, \"c\": [1], \"d\": true, \"e\": null, \"f\": 2.5, \"g\": 99999999999}",
    };
    for (auto content : damaged) {
        SCOPED_TRACE(content);
        put_file(content);
        // Must exist before the Preferences object, whose constructor reads the file and logs the
        // damage.
        ErrorLines errors;
        Preferences prefs(m_folder);
        EXPECT_TRUE(prefs.entries().empty());
        EXPECT_EQ(errors.lines().size(), 1u);

        // The next change writes a sound file.
        prefs.set_int("interface", 1);
        EXPECT_EQ(Preferences(m_folder).get_int("interface"), 1);
        // Still one: neither the save nor reading the new file has logged anything.
        EXPECT_EQ(errors.lines().size(), 1u);
    }
}

TEST_F(PreferencesTest, DamagedEntriesAreDroppedAndTheRestKept)
{
    put_file("{\"lingua\": \"fr\", \"bad\": 2.5, \"interface\": 2, \"flag\": false}");
    ErrorLines errors;
    Preferences prefs(m_folder);
    // Two entries are unusable, "bad" and "flag", but they share one line.
    EXPECT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(prefs.get_string("lingua"), "fr");
    EXPECT_EQ(prefs.get_int("interface"), 2);
    EXPECT_FALSE(prefs.has_key("bad"));
    EXPECT_FALSE(prefs.has_key("flag"));
}

TEST_F(PreferencesTest, FailedSaveLogsAndKeepsTheValueForThisRun)
{
    // A folder that is not empty stands where the file should go, so a save can't put a file in
    // its place.
    fs::create_directories(m_temp.path() + "/preferences.json/inside"); // cannot be replaced
    ErrorLines errors;
    Preferences prefs(m_folder);
    prefs.set_int("interface", 3);
    EXPECT_EQ(prefs.get_int("interface"), 3);
    // One line covers both opening the store and the failed save.
    EXPECT_EQ(errors.lines().size(), 1u);
    // The blocking folder is not listed as a file, and the failed save has left no partial file
    // behind.
    EXPECT_EQ(m_folder.list_files(m_folder.root(), "*").value(), std::vector<std::string> {});
}
