/*
 * Checks DataFolder against real directories on disk: which paths it accepts below its root, how
 * it reads, lists and removes files, and above all that a failed write leaves the old content and
 * no temporary behind. Most tests set up files with plain streams or std::filesystem, call
 * DataFolder, then look at the disk again without it, so that a mistake in the class cannot hide
 * itself. Failures are real where possible (process limits, permissions, a folder in the way), and
 * a hook passed to DataFolder simulates a full disk. State set for a failure, such as limits,
 * permissions or the hook, has to be undone before later steps that rely on normal writes.
 */
#include "engine/storage/DataFolder.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so files and a hook set in one test do not
// reach the next. Process limits and signal handlers are not part of the fixture and must be
// restored by the test that changes them.
class DataFolderTest : public ::testing::Test {
protected:
    // The order of these three members matters: they are initialised as declared, m_root is built
    // from m_temp.path(), and m_folder from m_root. They are destroyed in reverse, so m_folder
    // goes before the temporary folder it points into.
    TempFolder m_temp;
    std::string m_root { m_temp.path() + "/guida" };
    DataFolder m_folder { m_root };

    // Names of everything directly inside a folder, files and folders alike.
    std::vector<std::string> everything_in(const std::string& path)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no specified order, so without the sort the
        // comparisons with literal lists would depend on the file system.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Writes without DataFolder, so it can place files outside the root or with names that look
    // like leftovers. It creates no parent folders and reports no failure, so the folder has to
    // exist first.
    void put(const std::string& path, std::string_view content)
    {
        // The stream is a temporary destroyed at the end of this statement, which flushes and
        // closes the file before the caller goes on.
        std::ofstream(path, std::ios::binary) << content;
    }
};

}

TEST_F(DataFolderTest, CreatesTheRootAndDropsTrailingSlashes)
{
    EXPECT_TRUE(fs::is_directory(m_root));
    DataFolder slashed(m_temp.path() + "/other//");
    EXPECT_EQ(slashed.root(), m_temp.path() + "/other");
    EXPECT_TRUE(fs::is_directory(m_temp.path() + "/other"));
    // The path is built from the root without its trailing slashes. If the stored root kept them,
    // a prefix comparison with this path would fail.
    EXPECT_TRUE(slashed.resolve(m_temp.path() + "/other/2/a.json").ok());
}

TEST_F(DataFolderTest, ResolveTable)
{
    using namespace std::string_literals;
    struct Case {
        std::string path;
        std::optional<std::string> expected; // nullopt: refused
    };
    const std::string& r = m_root;
    // Refusal goes by the components as written, not by where they lead: "/../guida/x" would end
    // up inside the root again and is still refused. Only a component that is exactly ".." counts,
    // so "..." and "..a" are ordinary names. The s suffix keeps the NUL in the string; without it
    // "/a\0b" would shrink to "/a", which is a valid path.
    const Case cases[] = {
        { r + "/2/jsons/home.json", r + "/2/jsons/home.json" },
        { r + "//home/lingue/it.png", r + "/home/lingue/it.png" },
        { r + "/2//jsons///a.json", r + "/2/jsons/a.json" },
        { r + "/2/./jsons/./a.json", r + "/2/jsons/a.json" },
        { r + "/2/7|THUMB.PNG", r + "/2/7|THUMB.PNG" },
        { r + "/2/città è.jpg", r + "/2/città è.jpg" },
        { r + "/...", r + "/..." },
        { r + "/..a/b..", r + "/..a/b.." },
        { r + "/dir/", r + "/dir" },
        { r, r },
        { r + "/", r },
        { r + "/a/../b", std::nullopt },
        { r + "/..", std::nullopt },
        { r + "/a/..", std::nullopt },
        { r + "/../guida/x", std::nullopt },
        { r + "//../x", std::nullopt },
        { r + "/a\0b"s, std::nullopt },
        { r + "/a.png\0"s, std::nullopt },
        { "/etc/passwd", std::nullopt },
        { r + "2/x", std::nullopt },       // a sibling whose name starts like the root
        { r + "x", std::nullopt },
        { r.substr(0, r.size() - 1), std::nullopt },
        { "", std::nullopt },
        { "guida/2/a.json", std::nullopt },
        { "file://" + r + "/a", std::nullopt },
    };
    for (const auto& c : cases) {
        auto resolved = m_folder.resolve(c.path);
        if (c.expected) {
            // ASSERT leaves the test here on a failure, so value() below is read only from a
            // result that has one.
            ASSERT_TRUE(resolved.ok()) << c.path << ": " << resolved.error();
            EXPECT_EQ(resolved.value(), fs::path(*c.expected)) << c.path;
        } else {
            ASSERT_FALSE(resolved.ok()) << c.path << " gave " << resolved.value();
            EXPECT_TRUE(resolved.error().starts_with("path refused: ")) << resolved.error();
        }
    }
}

TEST_F(DataFolderTest, JoinTable)
{
    using namespace std::string_literals;
    // The base ends in a slash because join is expected to add none: "a.jpg" gives exactly base +
    // "a.jpg", and the empty piece gives the base itself.
    const std::string base = m_root + "/2/jsons/";
    struct Case {
        std::string piece;
        bool accepted;
    };
    const Case cases[] = {
        { "a.jpg", true },
        { "foto/7|THUMB.PNG", true },
        { "./a.jpg", true },
        { "...", true },
        { "a..b", true },
        { "", true },
        { "/etc/passwd", false },
        { "/a.jpg", false },
        { "..", false },
        { "../x", false },
        { "a/../../x", false },
        { "a/..", false },
        { "a//../b", false },
        { "a\0b"s, false },
        { "\0"s, false },
    };
    for (const auto& c : cases) {
        auto joined = m_folder.join(base, c.piece);
        if (c.accepted) {
            ASSERT_TRUE(joined.ok()) << c.piece << ": " << joined.error();
            // The joined text is the plain concatenation, so "./a.jpg" keeps its "./". Cleaning up
            // is left to resolve, which must accept whatever join let through.
            EXPECT_EQ(joined.value(), base + c.piece);
            EXPECT_TRUE(m_folder.resolve(joined.value()).ok()) << joined.value();
        } else {
            ASSERT_FALSE(joined.ok()) << c.piece;
            EXPECT_TRUE(joined.error().starts_with("path refused: ")) << joined.error();
        }
    }
    // The base is checked as well as the piece: here the piece is harmless and the NUL sits at the
    // end of the base.
    EXPECT_FALSE(m_folder.join(base + "\0"s, "a.jpg").ok());
}

TEST_F(DataFolderTest, ExistenceQueries)
{
    fs::create_directories(m_root + "/2/jsons");
    put(m_root + "/2/jsons/home.json", "{}");
    struct Case {
        std::string path;
        bool exists, file, folder;
    };
    // These queries return a plain bool, so a refused path and a missing one give the same answer:
    // false from all three.
    const Case cases[] = {
        { m_root + "/2/jsons/home.json", true, true, false },
        { m_root + "//2/jsons", true, false, true },
        { m_root, true, false, true },
        { m_root + "/2/jsons/none.json", false, false, false },
        { m_root + "/2/../2/jsons/home.json", false, false, false },  // refused, though it is there
        { m_temp.path(), false, false, false },                     // outside
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_folder.exists(c.path), c.exists) << c.path;
        EXPECT_EQ(m_folder.file_exists(c.path), c.file) << c.path;
        EXPECT_EQ(m_folder.folder_exists(c.path), c.folder) << c.path;
    }
}

TEST_F(DataFolderTest, CreateFolders)
{
    ASSERT_TRUE(m_folder.create_folders(m_root + "/2/jsons//foto").ok());
    EXPECT_TRUE(fs::is_directory(m_root + "/2/jsons/foto"));
    EXPECT_TRUE(m_folder.create_folders(m_root + "/2/jsons").ok()); // already there

    // A regular file in the way is an error both as the last component and as a parent of the
    // folder asked for, unlike an existing folder, which counts as success.
    put(m_root + "/file", "x");
    EXPECT_FALSE(m_folder.create_folders(m_root + "/file").ok());
    EXPECT_FALSE(m_folder.create_folders(m_root + "/file/sub").ok());
    EXPECT_FALSE(m_folder.create_folders(m_root + "/../escape").ok());
    // The error alone is not enough: this shows that the refused path was not created beside the
    // root.
    EXPECT_FALSE(fs::exists(m_temp.path() + "/escape"));
}

TEST_F(DataFolderTest, WriteAndReadBack)
{
    const std::string path = m_root + "//home.json";
    ASSERT_TRUE(m_folder.write_atomic(path, std::string_view("{\"a\":1}")).ok());
    EXPECT_EQ(m_folder.read_text(path).value(), "{\"a\":1}");

    // Bytes, with NUL and high bytes, replace the text.
    const std::vector<std::uint8_t> bytes { 0x89, 'P', 'N', 'G', 0, 0xFF, '\n', 0 };
    ASSERT_TRUE(m_folder.write_atomic(path, bytes).ok());
    EXPECT_EQ(m_folder.read_bytes(path).value(), bytes);

    // Empty content is a valid write: it must replace the eight bytes from before with a file of
    // length zero, and reading that gives an empty vector, not an error.
    ASSERT_TRUE(m_folder.write_atomic(path, std::string_view()).ok());
    EXPECT_TRUE(m_folder.read_bytes(path)->empty());

    // Three writes through "//home.json" must leave a single entry, so the doubled slash made no
    // second name and no temporary stayed.
    EXPECT_EQ(everything_in(m_root), std::vector<std::string> { "home.json" });
}

TEST_F(DataFolderTest, ReadFailures)
{
    fs::create_directories(m_root + "/folder");
    // One path for each way a read can go wrong: nothing there, a folder instead of a file, a ".."
    // component, and an absolute path outside the root.
    for (const std::string& path : { m_root + "/none.json", m_root + "/folder", m_root + "/../x", std::string("/etc/hostname") }) {
        EXPECT_FALSE(m_folder.read_bytes(path).ok()) << path;
        EXPECT_FALSE(m_folder.read_text(path).ok()) << path;
    }
}

TEST_F(DataFolderTest, WriteRefusesPathsOutsideAndTheRootItself)
{
    for (const std::string& path : { m_root + "/../x.json", m_temp.path() + "/x.json", m_root, m_root + "/" }) {
        auto written = m_folder.write_atomic(path, std::string_view("x"));
        EXPECT_FALSE(written.ok()) << path;
    }
    // Looks beside the root as well as in it: a temporary made by adding ".tmp" to the root's own
    // path would appear here as "guida.tmp".
    EXPECT_EQ(everything_in(m_temp.path()), std::vector<std::string> { "guida" });
    EXPECT_TRUE(everything_in(m_root).empty());
}

TEST_F(DataFolderTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string path = m_root + "/2/home.json";
    ASSERT_TRUE(m_folder.create_folders(m_root + "/2").ok());
    const std::string old_content = "{\"old\":true}";
    // Filled by the first case's break_it and read by its repair. Both capture it by reference, so
    // it has to outlive the table.
    rlimit descriptors {};

    struct Case {
        const char* name;
        std::function<void()> break_it;   // makes the next write fail
        std::function<void()> repair;
    };
    const Case cases[] = {
        { "no file descriptor left for the temporary",
            [&] {
                ::getrlimit(RLIMIT_NOFILE, &descriptors);
                // Only the soft limit drops to 0. The hard limit stays, because an unprivileged
                // process may raise its soft limit back up to the hard one but cannot raise the
                // hard one. Files already open are not affected; only opening new ones fails.
                rlimit none { 0, descriptors.rlim_max };
                ::setrlimit(RLIMIT_NOFILE, &none);
            },
            [&] { ::setrlimit(RLIMIT_NOFILE, &descriptors); } },
        { "file size limit hit while writing",
            [&] {
                // The default action of SIGXFSZ ends the process. With the signal ignored, a write
                // past the limit returns an error that write_atomic can report.
                std::signal(SIGXFSZ, SIG_IGN);
                // 100 bytes lies between the two contents: the 12 bytes of the old one would fit,
                // the 10000 bytes of the new one do not, so the failure comes while writing and
                // not when the temporary is opened.
                rlimit limit { 100, RLIM_INFINITY };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            },
            [&] {
                rlimit limit { RLIM_INFINITY, RLIM_INFINITY };
                ::setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, SIG_DFL);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case and before anything is broken, so each one starts with a
        // known good file.
        ASSERT_TRUE(m_folder.write_atomic(path, old_content).ok());
        c.break_it();
        auto written = m_folder.write_atomic(path, std::string(10000, 'n'));
        // Repair comes before any check: reading the file and listing the folder need descriptors,
        // and an assertion that left the test earlier would keep the limits in force for the rest
        // of the process.
        c.repair();
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(m_folder.read_text(path).value(), old_content);
        EXPECT_EQ(everything_in(m_root + "/2"), std::vector<std::string> { "home.json" });
    }
}

TEST_F(DataFolderTest, FailedRenameOverAFolderLeavesNoTemporary)
{
    // A file cannot be renamed over a folder, so this write fails at its last step, when the
    // temporary is already complete and has to be cleaned up.
    fs::create_directories(m_root + "/2/home.json/inside");
    EXPECT_FALSE(m_folder.write_atomic(m_root + "/2/home.json", std::string_view("x")).ok());
    EXPECT_TRUE(fs::is_directory(m_root + "/2/home.json/inside"));
    EXPECT_EQ(everything_in(m_root + "/2"), std::vector<std::string> { "home.json" });
}

TEST_F(DataFolderTest, WriteIntoAMissingFolderFails)
{
    EXPECT_FALSE(m_folder.write_atomic(m_root + "/none/a.json", std::string_view("x")).ok());
    // A write does not create missing parents; callers use create_folders first, as the other
    // tests do.
    EXPECT_FALSE(fs::exists(m_root + "/none"));
}

TEST_F(DataFolderTest, WriteIntoAReadOnlyFolderKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string path = m_root + "/home.json";
    ASSERT_TRUE(m_folder.write_atomic(path, std::string_view("old")).ok());
    // Without write permission no temporary can be created in the folder, though the existing file
    // can still be read and the folder listed.
    fs::permissions(m_root, fs::perms::owner_read | fs::perms::owner_exec);
    auto written = m_folder.write_atomic(path, std::string_view("new"));
    // Given back right after the write, whatever the checks below find, since entries cannot be
    // deleted from a folder without write permission.
    fs::permissions(m_root, fs::perms::owner_all);
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(m_folder.read_text(path).value(), "old");
    EXPECT_EQ(everything_in(m_root), std::vector<std::string> { "home.json" });
}

TEST_F(DataFolderTest, RemoveFile)
{
    put(m_root + "/a.jpg", "x");
    fs::create_directories(m_root + "/folder");
    EXPECT_TRUE(m_folder.remove_file(m_root + "/a.jpg").ok());
    EXPECT_FALSE(fs::exists(m_root + "/a.jpg"));
    EXPECT_TRUE(m_folder.remove_file(m_root + "/a.jpg").ok()); // already gone
    // The folder is empty, and std::filesystem::remove would delete it, so remove_file has to tell
    // files from folders itself.
    EXPECT_FALSE(m_folder.remove_file(m_root + "/folder").ok());
    EXPECT_TRUE(fs::is_directory(m_root + "/folder"));

    put(m_temp.path() + "/outside", "x");
    EXPECT_FALSE(m_folder.remove_file(m_root + "/../outside").ok());
    EXPECT_TRUE(fs::exists(m_temp.path() + "/outside"));
}

TEST_F(DataFolderTest, ListFilesByPattern)
{
    const std::string folder = m_root + "/2/foto";
    fs::create_directories(folder + "/d.jpg");          // a folder: never listed
    fs::create_directories(folder + "/sub");
    put(folder + "/sub/inner.jpg", "x");                 // not directly inside
    for (const char* name : { "a.jpg", "b.JPG", "c.jpeg", "7|THUMB.PNG", "7|FULL.PNG", "12|THUMB.PNG",
             "x.jpg.tmp", "città.jpg", ".hidden.jpg" })
        put(folder + "/" + name, "x");

    using Names = std::vector<std::string>;
    struct Case {
        std::string pattern;
        Names expected;
    };
    // The order is part of the expectation: names come sorted by their bytes, so "." precedes
    // digits, digits precede letters, and "12|" comes before "7|" because "1" is less than "7".
    // Matching respects case, "*" includes names with a leading dot, and a pattern that fits
    // nothing gives an empty list, not an error.
    const Case cases[] = {
        { "*.jpg", { ".hidden.jpg", "a.jpg", "città.jpg" } },
        { "*.JPG", { "b.JPG" } },
        { "*|THUMB.PNG", { "12|THUMB.PNG", "7|THUMB.PNG" } },
        { "7|*", { "7|FULL.PNG", "7|THUMB.PNG" } },
        { "?.jpg", { "a.jpg" } },
        { "citt?.jpg", { "città.jpg" } },   // "?" is one character, not one byte
        { "*.jp?", { ".hidden.jpg", "a.jpg", "città.jpg" } },
        { "*.jpg*", { ".hidden.jpg", "a.jpg", "città.jpg", "x.jpg.tmp" } },
        { "*", { ".hidden.jpg", "12|THUMB.PNG", "7|FULL.PNG", "7|THUMB.PNG", "a.jpg", "b.JPG", "c.jpeg",
                   "città.jpg", "x.jpg.tmp" } },
        { "a.jpg", { "a.jpg" } },
        { "A.jpg", {} },
        { "", {} },
        { "*.png", {} },
    };
    for (const auto& c : cases) {
        auto listed = m_folder.list_files(folder, c.pattern);
        ASSERT_TRUE(listed.ok()) << listed.error();
        EXPECT_EQ(listed.value(), c.expected) << "pattern " << c.pattern;
    }
    EXPECT_EQ(m_folder.list_files(m_root + "//2//foto/", "a.*").value(), Names { "a.jpg" });
    // A missing folder, a file in place of a folder and a refused path are errors, so a caller can
    // tell them from a folder with no matches.
    EXPECT_FALSE(m_folder.list_files(m_root + "/none", "*").ok());
    EXPECT_FALSE(m_folder.list_files(folder + "/a.jpg", "*").ok());
    EXPECT_FALSE(m_folder.list_files(m_root + "/..", "*").ok());
}

TEST(DataFolderMatch, PatternTable)
{
    struct Case {
        std::string_view pattern, name;
        bool expected;
    };
    const Case cases[] = {
        { "", "", true },
        { "*", "", true },
        { "**", "x", true },
        { "?", "", false },
        { "?", "é", true },
        { "??", "é", false },
        { "a*b*c", "aXbYc", true },
        { "a*b*c", "abc", true },
        { "a*b*c", "aXbYcZ", false },
        { "*ab", "aab", true },      // the star has to give back what it took
        { "*a*a*a", "aaXaa", true },
        { "*a*a*a*", "aXa", false },
        { "a?c", "ac", false },
        { "a?c", "abc", true },
        { "*.jpg", "a.JPG", false },
        { "*|THUMB.PNG", "7|THUMB.PNG", true },
        { "*|THUMB.PNG", "7|THUMB.PNG.tmp", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolder::matches(c.pattern, c.name), c.expected) << c.pattern << " ~ " << c.name;
}

TEST_F(DataFolderTest, RemoveAllFilesMatching)
{
    const std::string folder = m_root + "/foto";
    fs::create_directories(folder + "/7|THUMB.PNG"); // a folder with a matching name stays
    for (const char* name : { "1|THUMB.PNG", "2|THUMB.PNG", "1|FULL.PNG", "keep.json" })
        put(folder + "/" + name, "x");
    auto removed = m_folder.remove_all_files_matching(folder,
        [](std::string_view name) { return name.ends_with("|THUMB.PNG"); });
    ASSERT_TRUE(removed.ok()) << removed.error();
    // The predicate accepts three names here, but the folder among them is neither removed nor
    // counted.
    EXPECT_EQ(removed.value(), 2u);
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(everything_in(folder), (std::vector<std::string> { "1|FULL.PNG", "7|THUMB.PNG", "keep.json" }));
    EXPECT_FALSE(m_folder.remove_all_files_matching(m_root + "/none", [](std::string_view) { return true; }).ok());
}

namespace {

// Reads without DataFolder, so the check does not depend on the class under test. A file that
// cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}

TEST_F(DataFolderTest, FullDiskFreesCachedPicturesForADocument)
{
    // Three cached pictures of different ages, a flag and a stored document beside them.
    fs::create_directories(m_root + "/2/jsons");
    fs::create_directories(m_root + "/2/foto");
    const std::string document = m_root + "/2/jsons/struttura_comune.json";
    put(document, "{\"old\":1}");
    put(m_root + "/2/flag.png", "flag");
    const std::string pictures[] = { m_root + "/2/foto/1|THUMB.PNG", m_root + "/2/foto/2|THUMB.PNG", m_root + "/2/3|map.jpg" };
    auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 3; ++i) {
        put(pictures[i], std::string(80 * 1024, char('a' + i)));
        // Sets the ages explicitly, three, two and one hours ago, because files written in quick
        // succession could share a timestamp and leave "oldest" undecided.
        fs::last_write_time(pictures[i], now - std::chrono::hours(3 - i));
    }

    // The cases run in order on the same pictures, which are not put back: the second frees two of
    // three and leaves one, and the third frees that last one.
    struct Case {
        const char* name;
        WhenFull when_full;
        int failures; // writes that fail for lack of space before the disk has room
        bool written;
        int pictures_left;
    } cases[] = {
        { "a picture write just fails", WhenFull::Fail, 1, false, 3 },
        { "a document write frees the oldest pictures and succeeds", WhenFull::FreeCachedPictures, 1, true, 1 },
        { "still full after freeing: one retry, then the old copy stays", WhenFull::FreeCachedPictures, 2, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = slurp(document);
        int left = c.failures;
        // The hook's result is used as the errno of the write, with 0 for no failure. With
        // failures = 2 the first attempt and the retry both get ENOSPC, and a third attempt would
        // get 0 and succeed, so the expected failure also proves that there is only one retry. The
        // hook refers to this iteration's counter and must be replaced or cleared before a later
        // write.
        m_folder.set_write_failure_hook([&left](std::string_view) { return left-- > 0 ? ENOSPC : 0; });
        const std::string fresh(30 * 1024, 'n');
        auto written = m_folder.write_atomic(document, fresh, c.when_full);
        EXPECT_EQ(written.ok(), c.written) << written.error();
        EXPECT_EQ(written.error_number(), c.written ? 0 : ENOSPC) << "the caller tells a full disk by its errno";
        EXPECT_EQ(slurp(document), c.written ? fresh : before);
        EXPECT_FALSE(fs::exists(document + ".tmp"));
        int pictures_left = 0;
        for (const auto& p : pictures)
            pictures_left += fs::exists(p);
        EXPECT_EQ(pictures_left, c.pictures_left);
        EXPECT_TRUE(fs::exists(m_root + "/2/flag.png")) << "only names with \"|\" are freed";
        if (pictures_left == 1) {
            EXPECT_TRUE(fs::exists(pictures[2])) << "the newest picture stays";
        }
        // Resets the document without going through m_folder, so the hook is not involved.
        put(document, "{\"old\":1}");
    }
    m_folder.set_write_failure_hook({});
    EXPECT_TRUE(m_folder.write_atomic(document, std::string_view("{}")).ok());
}

TEST_F(DataFolderTest, StaleTemporariesAreRemovedAtStartUp)
{
    fs::create_directories(m_root + "/2/foto");
    put(m_root + "/2/foto/7|THUMB.PNG", "picture");
    put(m_root + "/2/foto/7|THUMB.PNG.tmp", "half a picture");
    put(m_root + "/2/home.json.tmp", "{\"cut");
    put(m_root + "/2/home.json", "{}");
    put(m_root + "/notes.tmpl", "kept");
    // Two leftovers at different depths are found, so the sweep goes into subfolders. "notes.tmpl"
    // contains ".tmp" but does not end with it, and the complete home.json beside its cut
    // temporary stays.
    EXPECT_EQ(m_folder.remove_stale_temporaries(), 2u);
    EXPECT_EQ(everything_in(m_root + "/2"), (std::vector<std::string> { "foto", "home.json" }));
    EXPECT_EQ(everything_in(m_root + "/2/foto"), (std::vector<std::string> { "7|THUMB.PNG" }));
    EXPECT_TRUE(fs::exists(m_root + "/notes.tmpl"));
    EXPECT_EQ(m_folder.remove_stale_temporaries(), 0u);
}

// The start-up's sweep runs on an engine thread while the start writes: it must never take the
// temporary of a write in progress.
TEST_F(DataFolderTest, ASweepBesideWritesInProgressLeavesEveryWriteWhole)
{
    ASSERT_TRUE(m_folder.create_folders(m_root + "/2/foto").ok());
    put(m_root + "/2/foto/left.png.tmp", "left by a crash");
    std::atomic<bool> writing { true };
    // Only the writer touches this while it runs. vector<bool> packs several elements into one
    // byte, so reading even other elements at the same time would be a data race; the checks wait
    // for join.
    std::vector<bool> written(200, false);
    std::thread writer([&] {
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = m_folder.write_atomic(m_root + "/2/foto/" + std::to_string(i) + "|i.png", std::string(2000, 'p'),
                                     engine::WhenFull::Fail, engine::Flush::None)
                             .ok();
        writing = false;
    });
    std::size_t removed = 0;
    // Sweeps again and again while the writer works, so that many sweeps meet writes halfway. The
    // counts add up: one temporary taken from a running write would raise the sum above 1.
    while (writing)
        removed += engine::DataFolder::remove_stale_temporaries_in(m_root);
    writer.join();
    EXPECT_EQ(removed, 1u) << "only what the crash left";
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_TRUE(written[i]) << i;
        auto text = m_folder.read_text(m_root + "/2/foto/" + std::to_string(i) + "|i.png");
        // Success reported by the write is not trusted alone: the content must be all 2000 bytes.
        EXPECT_TRUE(text && text.value() == std::string(2000, 'p')) << i;
    }
    EXPECT_EQ(engine::DataFolder::remove_stale_temporaries_in(m_root), 0u);
}

TEST_F(DataFolderTest, ABatchWritesEachFileAtomicallyAndFailsOnlyItsOwn)
{
    ASSERT_TRUE(m_folder.create_folders(m_root + "/2/a").ok());
    ASSERT_TRUE(m_folder.write_atomic(m_root + "/2/a/1|x.png", std::string_view("old")).ok());
    fs::create_directories(m_root + "/2/a/2|dir.png/inside"); // a rename over a folder fails
    // Fails by path, not by count, so only the entry with "full" in its name meets a full disk,
    // whatever order the batch works in.
    m_folder.set_write_failure_hook([](std::string_view path) { return path.find("full") != std::string_view::npos ? ENOSPC : 0; });
    const std::string x = "new x", y = "y", z = "z";
    // A span only points at the bytes and owns nothing, so the strings are named variables that
    // outlive the call to write_atomic_all.
    auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    std::vector<DataFolder::PendingWrite> writes { { m_root + "/2/a/1|x.png", bytes(x) }, { m_root + "/2/a/2|dir.png", bytes(y) },
        { m_root + "/2/a/3|full.png", bytes(z) }, { m_root + "/2/missing/4|z.png", bytes(z) }, { m_root + "/../out.png", bytes(z) },
        { m_root + "/2/a/5|y.png", bytes(y) } };
    auto results = m_folder.write_atomic_all(writes);
    m_folder.set_write_failure_hook({});
    ASSERT_EQ(results.size(), writes.size());
    std::vector<bool> ok;
    for (auto& r : results)
        ok.push_back(r.ok());
    // Results keep the order of the requests: the old file replaced, a folder in the way, the
    // simulated full disk, a missing parent, a refused path, and a last write that succeeds
    // although four before it failed.
    EXPECT_EQ(ok, (std::vector<bool> { true, false, false, false, false, true }));
    EXPECT_NE(results[2].error().find(std::strerror(ENOSPC)), std::string::npos) << results[2].error();
    EXPECT_EQ(results[2].error_number(), ENOSPC);
    EXPECT_EQ(results[4].error_number(), 0) << "a refused path is no system error";
    EXPECT_EQ(m_folder.read_text(m_root + "/2/a/1|x.png").value(), x);
    EXPECT_EQ(m_folder.read_text(m_root + "/2/a/5|y.png").value(), y);
    EXPECT_EQ(everything_in(m_root + "/2/a"), (std::vector<std::string> { "1|x.png", "2|dir.png", "5|y.png" })) << "no temporaries";
}

TEST_F(DataFolderTest, TouchMovesTheModificationTimeOnly)
{
    const std::string path = m_root + "/a.json";
    ASSERT_TRUE(m_folder.write_atomic(path, std::string_view("[1]")).ok());
    // Moved back a whole day, so the new time is clearly later even where the file system stores
    // coarse timestamps.
    auto old_time = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, old_time);
    ASSERT_TRUE(m_folder.touch(path).ok());
    EXPECT_GT(fs::last_write_time(path), old_time);
    EXPECT_EQ(m_folder.read_text(path).value(), "[1]");
    // Unlike the shell command of the same name, touch does not create a missing file.
    EXPECT_FALSE(m_folder.touch(m_root + "/missing.json").ok());
    EXPECT_FALSE(m_folder.touch(m_root + "/../x").ok());
}
