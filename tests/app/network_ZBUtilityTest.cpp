// ZB_Utility: the single-precision rescale, and the copy of package files into <data>/Files with
// its override rule, its log lines and what it does with names and sources it cannot use.
#include "network_fixture.h"

#include "app/network/ZB_Utility.h"

#include <bit>
#include <cmath>

namespace network_test {
namespace {

using ZB::ZB_Utility;

TEST(ZBUtilityRescale, MapsLinearlyInSinglePrecisionWithoutClamping)
{
    // xx is measured against x11..x12 and the result lands in x21..x22. In the falling row, (5 -
    // 10) / (0 - 10) = 0.5, and halfway from 100 to 200 is 150.
    struct Case {
        float x11, x12, xx, x21, x22;
        float expected;
    };
    const Case cases[] = {
        { 0, 10, 5, 0, 100, 50 },
        { 0, 10, 20, 0, 100, 200 },  // beyond the range: extrapolates
        { 10, 0, 5, 100, 200, 150 }, // a falling first range
        { 0, 10, -5, 0, 100, -50 },
        { 2, 4, 3, 10, -10, 0 },
        // Division before product, in float: 1/3 rounds up, so the product lands one step above
        // the float nearest to 10/3 (what a double computation or the other order would give).
        { 0, 3, 1, 0, 10, 3.33333349f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x11) + " " + std::to_string(c.x12) + " " + std::to_string(c.xx) + " "
            + std::to_string(c.x21) + " " + std::to_string(c.x22));
        float got = ZB_Utility::rescale(c.x11, c.x12, c.xx, c.x21, c.x22);
        // Comparing bits demands the exact float, where a tolerance would hide the one-step
        // difference of the last row. It also tells 0 from -0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected)) << got;
    }
    // In double the result is 3.3333333..., which rounds to the float 3.33333325, one step below
    // the 3.33333349 expected above.
    EXPECT_NE(ZB_Utility::rescale(0, 3, 1, 0, 10), float(1.0 / 3.0 * 10.0));
}

TEST(ZBUtilityRescale, EqualBoundsDivideByZero)
{
    // (2 - 1) / 0 is infinite and, in the next line, 0 / 0 is not a number. No exception or
    // fallback value appears, so a caller whose bounds may be equal has to check them first.
    EXPECT_TRUE(std::isinf(ZB_Utility::rescale(1, 1, 2, 0, 10)));
    EXPECT_TRUE(std::isnan(ZB_Utility::rescale(1, 1, 1, 0, 10)));
}

TEST(ZBUtilityPackage, SourceAddressIsAFileUrlInTheContentFolder)
{
    // The package folder is shared static state, so a test that depends on it must set its own, as
    // the fixture below does.
    ZB_Utility::set_package_folder("/opt/guida/share/guida/content");
    EXPECT_EQ(ZB_Utility::package_url("guida.pdf"), "file:///opt/guida/share/guida/content/guida.pdf");
}

// Sources and copies live in two separate temporary folders, so a snapshot of the data folder
// shows only what the routine changed. No server is needed, since the sources are local files.
class ZBUtilityPrepareLocalFiles : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        // This has to follow LoopTest::SetUp, which turns the flag off; without it the info lines
        // that most tests compare would be missing.
        engine::environment::set_dev_environment(true);
        ZB_Utility::set_package_folder(package().string());
        write_file(package() / "guida.pdf", "%PDF-1.4 guida");
        write_file(package() / "mappa.png", png_of(5, 5));
    }

    fs::path package() const { return m_package.path() / "share" / "guida" / "content"; }
    fs::path target(const std::string& name) const { return local("Files/" + name); }
    std::string folder_line() const { return "LA CARTELLA DEI FILE E' " + root() + "/Files"; }

    // Runs the routine to its end; gives the frames it took.
    int prepare(std::vector<std::string> names, bool override_files)
    {
        auto routine = start(ZB_Utility::IE_PrepareLocalFiles(std::move(names), override_files));
        int frames = 0;
        // The limit turns a routine that does not end into a failed check below instead of an
        // endless loop. A result of 1 means that it ended during the first frame after start().
        while (!routine.done() && frames < 10) {
            run_frames(1);
            ++frames;
        }
        EXPECT_TRUE(routine.done());
        return frames;
    }

    // The content folder sits two levels deep in here, which leaves room for a file outside the
    // package but still inside the temporary folder.
    TempFolder m_package;
};

TEST_F(ZBUtilityPrepareLocalFiles, EmptyListCreatesTheFolderLogsAndEndsAfterOneFrame)
{
    LogCapture log;
    EXPECT_EQ(prepare({}, false), 1);
    EXPECT_TRUE(fs::is_directory(local("Files")));
    EXPECT_TRUE(names_in(local("Files")).empty());
    EXPECT_EQ(log.infos(), (std::vector<std::string> { folder_line(), "<color=white>FINE PREPARAZIONE FILES</color>" }));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(ZBUtilityPrepareLocalFiles, CopiesEachNameInOrder)
{
    LogCapture log;
    // The names are not in alphabetical order, so the log proves that the list's order is
    // followed. Two copies still take a single frame.
    EXPECT_EQ(prepare({ "mappa.png", "guida.pdf" }, false), 1);
    EXPECT_EQ(read_file(target("guida.pdf")), "%PDF-1.4 guida");
    EXPECT_EQ(read_file(target("mappa.png")), read_file(package() / "mappa.png"));
    EXPECT_EQ(log.infos(), (std::vector<std::string> { folder_line(), "COPIATO mappa.png", "COPIATO guida.pdf",
                               "<color=white>FINE PREPARAZIONE FILES</color>" }));
}

TEST_F(ZBUtilityPrepareLocalFiles, ExistingFileIsKeptUnlessOverridden)
{
    struct Case {
        bool override_files;
        std::string content;
        std::string line;
    };
    const Case cases[] = {
        { false, "copia di prima", "<color=gray>guida.pdf GIA' IN MEMORIA</color>" },
        { true, "%PDF-1.4 guida", "COPIATO guida.pdf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override_files);
        // Each round starts again from an old copy whose text differs from the package's, so the
        // content alone tells a kept file from a replaced one.
        write_file(target("guida.pdf"), "copia di prima");
        LogCapture log;
        prepare({ "guida.pdf" }, c.override_files);
        EXPECT_EQ(read_file(target("guida.pdf")), c.content);
        EXPECT_EQ(log.infos(), (std::vector<std::string> { folder_line(), c.line, "<color=white>FINE PREPARAZIONE FILES</color>" }));
    }
}

TEST_F(ZBUtilityPrepareLocalFiles, MissingSourceWritesNothingAndTheRestGoesOn)
{
    LogCapture log;
    // The missing name comes first, so the copy of guida.pdf shows that the failure did not end
    // the loop.
    prepare({ "assente.pdf", "guida.pdf" }, true);
    EXPECT_EQ(names_in(local("Files")), (std::set<std::string> { "guida.pdf" }));
    EXPECT_EQ(log.errors(), (std::vector<std::string> { "impossibile caricare assente.pdf" }));
    EXPECT_EQ(log.infos(), (std::vector<std::string> { folder_line(), "COPIATO guida.pdf", "<color=white>FINE PREPARAZIONE FILES</color>" }));

    // Nothing was written, so a later run still tries again instead of taking it for a copy.
    write_file(package() / "assente.pdf", "ora c'e'");
    // Override is off on purpose: an empty leftover from the first run would count as an existing
    // file and be kept, whereas overriding would hide it.
    prepare({ "assente.pdf" }, false);
    EXPECT_EQ(read_file(target("assente.pdf")), "ora c'e'");
}

TEST_F(ZBUtilityPrepareLocalFiles, NamesThatReachAnotherFolderAreRefused)
{
    // Both files exist, so the errors below come from refusing the names and not from missing
    // sources.
    write_file(m_package.path() / "share" / "guida" / "segreto.txt", "fuori dal pacchetto");
    write_file(package() / "sub" / "a.txt", "in una sottocartella");
    auto before = snapshot(m_data_dir.path());
    LogCapture log;
    const std::string absolute = (m_package.path() / "share" / "guida" / "segreto.txt").string();
    prepare({ "../segreto.txt", "sub/a.txt", "..", absolute, "" }, true);

    EXPECT_EQ(log.errors().size(), 5u);
    EXPECT_TRUE(names_in(local("Files")).empty());
    auto after = snapshot(m_data_dir.path());
    // Creating the Files folder is the one change allowed, so its entry is dropped before
    // comparing. The rest would reveal a stray write beside it, such as data/segreto.txt from
    // "../segreto.txt".
    std::erase_if(after, [](auto& entry) { return entry.first == "data/Files/"; });
    EXPECT_EQ(after, before);
}

TEST_F(ZBUtilityPrepareLocalFiles, OnADeviceOnlyFailuresAreLogged)
{
    engine::environment::set_dev_environment(false);
    write_file(target("mappa.png"), "vecchia");
    LogCapture log;
    // One name is copied, one is already there and one has no source. Only the last leaves a line,
    // while the files end up just as in the development environment.
    prepare({ "guida.pdf", "mappa.png", "assente.pdf" }, false);
    EXPECT_TRUE(log.infos().empty());
    EXPECT_EQ(log.errors(), (std::vector<std::string> { "impossibile caricare assente.pdf" }));
    EXPECT_EQ(read_file(target("guida.pdf")), "%PDF-1.4 guida");
    EXPECT_EQ(read_file(target("mappa.png")), "vecchia");
}

}
}
