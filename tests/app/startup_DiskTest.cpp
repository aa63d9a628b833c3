// The start-up on a device whose disk is full, or after a run that was killed mid-write.
#include "startup_fixture.h"

#include "support/LogCapture.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

namespace guida::testing {
namespace {

namespace fs = std::filesystem;

// Reads the chosen files below a folder into a map from relative path to raw bytes, so comparing
// two maps reveals files added, removed or changed. A folder that can't be opened gives an empty
// map rather than an exception.
std::map<std::string, std::string> files_under(const fs::path& folder, const std::function<bool(const std::string&)>& keep)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || !keep(it->path().filename().string()))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        out[fs::relative(it->path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Cached pictures are told from the other stored files by the '|' in their names.
bool cached_picture(const std::string& name) { return name.find('|') != std::string::npos; }

class StartupDisk : public StartupFixture { };

// The first start fills the store, then leftovers are planted beside a real picture and a real
// document. The second start must remove both and keep the picture itself.
TEST_F(StartupDisk, TemporariesLeftByAnInterruptedWriteAreGoneAfterTheNextStart)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    auto pictures = files_under(h.data_root, cached_picture);
    ASSERT_FALSE(pictures.empty());
    const fs::path beside = h.data_root / (pictures.begin()->first + ".tmp");
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // next start looks for them.
    std::ofstream(beside) << "half a picture";
    const fs::path document = fs::path(stored("struttura_comune.json.tmp"));
    std::ofstream(document) << "{\"cut";

    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(fs::exists(beside));
    EXPECT_FALSE(fs::exists(document));
    EXPECT_TRUE(fs::exists(h.data_root / pictures.begin()->first)) << "the picture beside it stays";
    EXPECT_TRUE(manager().initContinue);
}

// A normal start first stores documents and pictures; the second meets changed documents while
// writes fail. Comparing snapshots of the files shows what was given up and what was kept.
TEST_F(StartupDisk, FullDiskKeepsEveryStoredDocumentAndFreesCachedPicturesFirst)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    // The six stored documents and the preferences.
    auto is_document = [](const std::string& name) { return name.ends_with(".json"); };
    const auto documents = files_under(h.data_root, is_document);
    ASSERT_GE(documents.size(), 6u);
    // Without a cached picture here, the later check that they are gone would pass without proving
    // anything.
    ASSERT_FALSE(files_under(h.data_root, cached_picture).empty());

    // The server has news, and the disk has no room left at all.
    write_documents(std::string(StartupStructure).replace(std::string(StartupStructure).find("Titolo uno"), 10, "Titolo due"));
    // Makes writes report a full disk until the empty hook at the end of the test takes its place.
    h.data->set_write_failure_hook([](std::string_view) { return ENOSPC; });
    ::test::LogCapture log;
    start_app();
    ASSERT_TRUE(run_to_end());

    EXPECT_TRUE(manager().initContinue) << "the answers are used even when they cannot be kept";
    // The server now sends "Titolo due", so a half-done or successful overwrite of the stored
    // structure would show up as a difference here.
    EXPECT_EQ(files_under(h.data_root, is_document), documents) << "every stored copy byte-identical";
    EXPECT_TRUE(files_under(h.data_root, cached_picture).empty()) << "cached pictures made way first";
    EXPECT_GE(log.count("SPAZIO ESAURITO"), 1);
    EXPECT_TRUE(files_under(h.data_root, [](const std::string& n) { return n.ends_with(".tmp"); }).empty());
    h.data->set_write_failure_hook({});
}

}
}
