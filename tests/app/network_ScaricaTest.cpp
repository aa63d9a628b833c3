// The picture cache against a real content server and a real data folder: when a stored copy
// is used without any request, when it is downloaded again, what is deleted and written, and
// that server data never reaches a file outside the data folder.
#include "network_fixture.h"

#include "engine/net/UrlParts.h"
#include "server/FaultRule.h"

namespace network_test {
namespace {

using guida::FaultMode;
using PictureOutcome = Outcome<engine::PicturePtr>;

// ---- icons ----

// The list and card builders' arguments for an icon at "foto/7/icona.jpg" with a timestamp.
class ScaricaCaricaSprite : public ServerTest {
protected:
    // The trailing slash is part of the argument: the service gets folder and stored name
    // separately, and the log line below prints the folder just as given here.
    std::string folder() const { return root() + "/2/foto/7/"; }
    fs::path stored(const std::string& name) const { return local("2/foto/7/" + name); }
    static constexpr const char* remote_path = "/APP/DATA/2/foto/7/icona.jpg";

    // Without a decode target the picture keeps its full size, which lets the tests compare sizes
    // and pixels directly.
    engine::RoutineHandle icon(const std::string& timestamp, const std::shared_ptr<PictureOutcome>& outcome)
    {
        return start(m_service->ScaricaCaricaSprite(remote("foto/7/icona.jpg"), folder(), timestamp + "|THUMB.PNG",
            recorder(outcome)));
    }
};

TEST_F(ScaricaCaricaSprite, UnchangedTimestampIsServedFromTheFileInTheSameStepWithoutARequest)
{
    serve("foto/7/icona.jpg", jpg_of(30, 30));
    // The stored copy is 6 by 4 and the served picture 30 by 30, so the size of the answer tells
    // which of the two was used.
    write_file(stored("T1|THUMB.PNG"), png_of(6, 4));
    // The second pass stops the server altogether: an unchanged timestamp must give the same
    // answer with nothing to connect to.
    for (bool server_running : { true, false }) {
        SCOPED_TRACE(server_running ? "online" : "server stopped");
        if (!server_running)
            m_server->stop();
        auto outcome = std::make_shared<PictureOutcome>();
        // The frame number is taken before the routine starts. If it is the same afterwards, the
        // answer came inside start() itself, and a list can show the icon without an empty frame
        // first.
        auto before = frame();

        auto routine = icon("T1", outcome);

        EXPECT_TRUE(routine.done()) << "no wait at all";
        EXPECT_EQ(frame(), before);
        EXPECT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 6, 4 }));
        // A picture read from the cache names its file as its source; a downloaded one names its
        // URL.
        EXPECT_EQ(outcome->value->source(), stored("T1|THUMB.PNG").string());
        EXPECT_EQ(m_http->in_flight(), 0u);
        EXPECT_TRUE(requests().empty());
    }
}

TEST_F(ScaricaCaricaSprite, LocalAndRemoteLinesOnlyInDevelopmentMode)
{
    serve("foto/7/icona.jpg", jpg_of(30, 30));
    struct Case {
        bool dev, debug;
        bool lines;
    };
    // Neither flag is enough alone: the lines appear only with the development environment and
    // debug logging both on, so the first two cases expect an empty list.
    for (Case c : { Case { true, false, false }, Case { false, true, false }, Case { true, true, true } }) {
        SCOPED_TRACE(std::to_string(c.dev) + std::to_string(c.debug));
        engine::environment::set_dev_environment(c.dev);
        engine::log::set_debug(c.debug);
        // The previous round downloaded T2 and, in storing it, dropped T1. Both files are put back
        // to their starting state so that T1 is a hit and T2 a miss every time.
        fs::remove(stored("T2|THUMB.PNG"));
        write_file(stored("T1|THUMB.PNG"), png_of(6, 4));
        LogCapture log;
        // The hit is started before the miss, and the expected lines follow that order: the local
        // one first, then the remote one.
        auto hit = icon("T1", std::make_shared<PictureOutcome>());
        auto miss = icon("T2", std::make_shared<PictureOutcome>());
        ASSERT_TRUE(run_until([&] { return miss.done(); }));

        std::vector<std::string> expected;
        if (c.lines)
            expected = { "<color=yellow>CARICO DA LOCALE: T1|THUMB.PNG</color>",
                "<color=green>SCARICO DA REMOTO:</color>\n" + remote("foto/7/icona.jpg") + " ** " + folder() + " ++ T2|THUMB.PNG" };
        EXPECT_EQ(log.infos(), expected);
        EXPECT_TRUE(log.errors().empty());
    }
}

TEST_F(ScaricaCaricaSprite, NewTimestampOnlineDownloadsStoresPngAndDropsEveryOlderVersion)
{
    serve("foto/7/icona.jpg", jpg_of(30, 20));
    // Only the first two files are older versions of the icon: they have a timestamp, a bar and
    // the same name after it. LOGO.PNG has another name, THUMB.PNG has no bar and note.txt is no
    // picture of the cache, so all three must survive.
    write_file(stored("T0|THUMB.PNG"), png_of(2, 2));
    write_file(stored("T1|THUMB.PNG"), png_of(3, 3));
    write_file(stored("T1|LOGO.PNG"), png_of(4, 4));
    write_file(stored("THUMB.PNG"), png_of(5, 5));
    write_file(stored("note.txt"), "mia");
    auto outcome = std::make_shared<PictureOutcome>();

    auto routine = icon("T2", outcome);
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 30, 20 }));
    EXPECT_EQ(names_in(local("2/foto/7")), (std::set<std::string> { "T2|THUMB.PNG", "T1|LOGO.PNG", "THUMB.PNG", "note.txt" }));
    std::string written = read_file(stored("T2|THUMB.PNG"));
    EXPECT_TRUE(is_png(written)) << "a PNG although the server sent a JPG";
    // PNG loses nothing, so the file decodes to exactly the pixels that were shown. Comparing with
    // the served JPG would prove less, since the stored file is a new encoding of it.
    auto decoded = engine::image::decode(std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->rgba, outcome->value->bitmap().rgba) << "stored losslessly what was shown";
    EXPECT_EQ(requests_for(remote_path), 1u);
}

TEST_F(ScaricaCaricaSprite, MissingFolderIsCreated)
{
    serve("foto/7/icona.jpg", jpg_of(8, 8));
    auto outcome = std::make_shared<PictureOutcome>();
    // Nothing has been written under the data folder for this icon, so the service itself must
    // make "2/foto/7".
    auto routine = icon("T1", outcome);
    ASSERT_TRUE(run_until([&] { return routine.done(); }));
    EXPECT_TRUE(fs::is_directory(local("2/foto/7"))) << "made when the picture is stored";
    EXPECT_TRUE(is_png(read_file(stored("T1|THUMB.PNG"))));
}

TEST_F(ScaricaCaricaSprite, FailedDownloadAnswersNullOneFrameLaterAndLeavesTheFolder)
{
    // This older version is what a careless order would lose: it may only be deleted once the new
    // picture has arrived.
    write_file(stored("T1|THUMB.PNG"), png_of(3, 3));
    enum class Failure { Offline, NotFound, NotAPicture };
    for (Failure failure : { Failure::Offline, Failure::NotFound, Failure::NotAPicture }) {
        SCOPED_TRACE(int(failure));
        // Each round starts with nothing served, so a request finds no file unless the last case
        // puts its HTML page there.
        fs::remove(content("DATA/2/foto/7/icona.jpg"));
        // The offline round comes first and changes the service address, so the later rounds have
        // to set it back to the test server.
        if (failure == Failure::Offline)
            go_offline();
        else
            guida::SETTINGS::set_service(m_server->base_url());
        if (failure == Failure::NotAPicture)
            serve("foto/7/icona.jpg", "<html>Errore</html>");
        auto before = snapshot(root());
        auto outcome = std::make_shared<PictureOutcome>();
        // The outcome starts with a picture in it, so the null checked below must have come from
        // the callback and cannot be a value never written.
        outcome->value = engine::Picture::from_bitmap(gradient(1, 1));

        auto routine = icon("T2", outcome);
        // This waits for the callback and not for the end of the routine, because the frame
        // between the two is what is being checked.
        ASSERT_TRUE(run_until([&] { return outcome->calls > 0; }));
        EXPECT_EQ(outcome->value, nullptr);
        EXPECT_FALSE(routine.done()) << "the answer comes a frame before the end";
        run_frames(1);
        EXPECT_TRUE(routine.done());
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(snapshot(root()), before) << "the older version stays, nothing is written";
    }
}

TEST_F(ScaricaCaricaSprite, NameWithoutBarIsStoredAndNothingIsDeleted)
{
    // Without a bar there is no timestamp to tell versions apart, so no file counts as an older
    // one. T1|icona.png stays although it ends in the same name.
    serve("foto/7/icona.jpg", jpg_of(8, 8));
    write_file(stored("T1|icona.png"), png_of(3, 3));
    auto outcome = std::make_shared<PictureOutcome>();
    auto routine = start(m_service->ScaricaCaricaSprite(remote("foto/7/icona.jpg"), folder(), "icona.png", recorder(outcome)));
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(names_in(local("2/foto/7")), (std::set<std::string> { "T1|icona.png", "icona.png" }));
    EXPECT_TRUE(is_png(read_file(stored("icona.png"))));
}

// A stored icon that no longer decodes is not a copy: it goes, with a line saying so, and the
// picture is fetched as if it had never been stored.
TEST_F(ScaricaCaricaSprite, StoredIconThatDoesNotDecodeIsRemovedAndDownloadedAgain)
{
    serve("foto/7/icona.jpg", jpg_of(16, 9));
    // The offline round shows that the damaged file goes even when no replacement can be had; the
    // answer is then null and the place stays empty.
    for (bool online : { true, false }) {
        SCOPED_TRACE(online ? "online" : "offline");
        if (!online)
            go_offline();
        // The length is given by hand: 8 bytes of PNG signature and 9 of text make 17. The file
        // starts like a PNG but has no header behind the signature, so it fails as soon as it is
        // read.
        write_file(stored("T1|THUMB.PNG"), std::string("\x89PNG\r\n\x1a\n troncato", 17));
        // The request log carries over between rounds, and the count below is meant for one round.
        m_server->clear_requests();
        auto outcome = std::make_shared<PictureOutcome>();
        LogCapture log;

        auto routine = icon("T1", outcome);
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        ASSERT_EQ(log.infos().size(), 1u);
        EXPECT_NE(log.infos()[0].find(stored("T1|THUMB.PNG").string()), std::string::npos) << log.infos()[0];
        EXPECT_EQ(outcome->calls, 1);
        if (online) {
            ASSERT_TRUE(outcome->value);
            EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 16, 9 }));
            EXPECT_TRUE(is_png(read_file(stored("T1|THUMB.PNG"))));
            EXPECT_EQ(requests_for(remote_path), 1u);
        } else {
            EXPECT_EQ(outcome->value, nullptr);
            EXPECT_FALSE(fs::exists(stored("T1|THUMB.PNG")));
        }
    }
}

// A stored icon whose header reads but whose pixels do not is found out when it is first shown:
// it goes with the same line and is fetched again, and the same picture then shows the new file.
TEST_F(ScaricaCaricaSprite, StoredIconDamagedPastItsHeaderGoesWhenFirstShownAndIsFetchedAgain)
{
    serve("foto/7/icona.jpg", jpg_of(64, 36));
    const std::string good = png_of(64, 36);
    // Keeps the first 60 bytes and half of the rest. The signature and the header chunk of a PNG
    // take 33 bytes, so the size can still be read while the pixel data is cut short. A file of
    // 200 bytes would keep 60 + 70 = 130.
    write_file(stored("T1|THUMB.PNG"), good.substr(0, 60 + (good.size() - 60) / 2));
    auto outcome = std::make_shared<PictureOutcome>();
    LogCapture log;
    auto routine = icon("T1", outcome);
    ASSERT_TRUE(run_until([&] { return routine.done(); }));
    ASSERT_TRUE(outcome->value);
    // The size comes from the header alone, so the damage cannot be noticed yet and the file is
    // accepted as a hit.
    EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 64, 36 }));
    EXPECT_TRUE(requests().empty()) << "its header read well";

    // Showing the picture is what decodes it. The decode fails here, which removes the file and
    // starts the download; the picture itself stays valid, with no pixels for now.
    show(outcome->value, 64, 36);
    EXPECT_TRUE(log.contains("FILE LOCALE NON LEGGIBILE, RIMOSSO:"));
    EXPECT_TRUE(outcome->value->bitmap().empty());
    // The file reappearing marks the end of the second download, since the damaged one was removed
    // before it.
    ASSERT_TRUE(run_until([&] { return fs::exists(stored("T1|THUMB.PNG")); }));
    EXPECT_EQ(requests_for(remote_path), 1u);
    EXPECT_TRUE(is_png(read_file(stored("T1|THUMB.PNG"))));
    // No new icon is asked for: the picture handed out at the start must pick up the new file by
    // itself, because whoever shows it holds only that object.
    show(outcome->value, 64, 36);
    EXPECT_EQ(outcome->value->decoded_width(), 64);
    EXPECT_EQ(outcome->value->decoded_height(), 36);
}

TEST_F(ScaricaCaricaSprite, StoppingTheCallerCancelsTheDownloadWithoutACallbackOrAFile)
{
    serve("foto/7/icona.jpg", jpg_of(8, 8));
    // A silent server keeps the request open for as long as the test needs, so nothing but the
    // stop can end it.
    m_server->set_fault(mode_fault(remote_path, FaultMode::Silence));
    auto outcome = std::make_shared<PictureOutcome>();
    auto routine = icon("T1", outcome);
    // Waiting until the server has seen the request makes sure that a download really under way is
    // cancelled, not one still to be sent.
    ASSERT_TRUE(run_until([&] { return requests_for(remote_path) == 1; }));

    // Hiding the node stops the routines that run on it, the icon download among them.
    m_caller_node->set_shown(false);
    run_frames(3);

    // stopped() tells a routine that was cut off from one that reached its end. No callback may
    // follow, as the caller it would write to may be gone.
    EXPECT_TRUE(routine.stopped());
    EXPECT_EQ(m_http->in_flight(), 0u);
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_FALSE(fs::exists(stored("T1|THUMB.PNG")));
}

// ---- content pictures and maps ----

class ScaricaCaricaContenuto : public ServerTest {
protected:
    fs::path stored(const std::string& name) const { return local("2/mappe/7/" + name); }

    // One folder argument serves both sides: "mappe/7" is the folder asked of the server and the
    // folder under the data root. The stored name is the timestamp, a bar and the file name, as in
    // T1|map.jpg.
    engine::RoutineHandle content_picture(const std::string& folder, const std::string& timestamp, const std::string& name,
        const std::shared_ptr<PictureOutcome>& outcome, bool remove_all_files)
    {
        return start(m_service->ScaricaCaricaContenuto(folder, timestamp, name, recorder(outcome), remove_all_files));
    }
};

TEST_F(ScaricaCaricaContenuto, StoredCopyIsUsedInTheSameStepWithoutARequestOrALine)
{
    write_file(stored("T1|map.jpg"), jpg_of(20, 10));
    // Both switches that make the icon download write its lines are on, so an empty log shows that
    // a content picture served from its file is silent by itself.
    engine::environment::set_dev_environment(true);
    engine::log::set_debug(true);
    auto outcome = std::make_shared<PictureOutcome>();
    LogCapture log;

    // The flag for emptying the folder is set, yet a hit must still answer from the stored file.
    auto routine = content_picture("mappe/7", "T1", "map.jpg", outcome, true);

    EXPECT_TRUE(routine.done());
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 20, 10 }));
    EXPECT_EQ(outcome->value->source(), stored("T1|map.jpg").string());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(requests().empty());
}

TEST_F(ScaricaCaricaContenuto, MapWithANewTimestampEmptiesTheFolderFirstAndStoresAJpg)
{
    engine::environment::set_dev_environment(true);
    // The server sends a PNG under a .jpg name. The copy has to follow the name, so these bytes
    // cannot be stored as they came.
    serve("mappe/7/map.jpg", png_of(24, 16));
    // Emptying is wider here than for icons: T0|altro.png goes too, although its name after the
    // bar differs. The text file has no bar, and the file in "sub" is out of reach because
    // sub-folders are not entered.
    write_file(stored("T1|map.jpg"), jpg_of(4, 4));
    write_file(stored("T0|altro.png"), png_of(4, 4));
    write_file(stored("leggimi.txt"), "non una foto in cache");
    write_file(stored("sub/T1|map.jpg"), jpg_of(4, 4));
    // The delay holds the answer back, so the folder can be looked at after the emptying and
    // before the new file is written.
    m_server->set_fault(delay_fault("/APP/DATA/2/mappe/7/map.jpg", 50));
    auto outcome = std::make_shared<PictureOutcome>();
    LogCapture log;

    auto routine = content_picture("mappe/7", "T2", "map.jpg", outcome, true);
    EXPECT_FALSE(routine.done());
    EXPECT_EQ(names_in(local("2/mappe/7")), (std::set<std::string> { "leggimi.txt", "sub/" }))
        << "cached pictures go before the download; other files and sub-folders stay";
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->value);
    // This picture came from the network, so its source is the URL even though a copy now lies in
    // the folder.
    EXPECT_EQ(outcome->value->source(), remote("mappe/7/map.jpg"));
    EXPECT_EQ(names_in(local("2/mappe/7")), (std::set<std::string> { "T2|map.jpg", "leggimi.txt", "sub/" }));
    EXPECT_TRUE(fs::exists(stored("sub/T1|map.jpg")));
    EXPECT_TRUE(is_jpg(read_file(stored("T2|map.jpg"))));
    EXPECT_EQ(log.infos(), (std::vector<std::string> { "<color=green>SALVO IN: " + root() + "/2/mappe/7/T2|map.jpg</color>" }));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(ScaricaCaricaContenuto, FailedDownloadAnswersNothingAfterTheFolderWasEmptied)
{
    write_file(stored("T1|map.jpg"), jpg_of(4, 4));
    auto outcome = std::make_shared<PictureOutcome>();
    // Nothing is served at this address, so the download fails after the folder has been emptied.
    // The old map is not brought back.
    auto routine = content_picture("mappe/7", "T2", "map.jpg", outcome, true);
    ASSERT_TRUE(run_until([&] { return routine.done(); }));
    // The routine is already over; these frames would let a late callback show itself.
    run_frames(2);

    // Unlike an icon, which answers null when it fails, a content picture does not call back at
    // all, so a caller cannot wait for its callback to learn of a failure.
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_TRUE(names_in(local("2/mappe/7")).empty());
    EXPECT_EQ(requests_for("/APP/DATA/2/mappe/7/map.jpg"), 1u);
}

TEST_F(ScaricaCaricaContenuto, FileNameDecidesHowTheCopyIsStored)
{
    engine::environment::set_dev_environment(true);
    enum class Stored { Png, Jpg, Nothing };
    struct Case {
        std::string name;
        Stored stored;
    };
    // The name is searched for ".png" and ".jpg" in exactly that case, anywhere in it and not just
    // at the end. So "scheda.png.bak" is stored as PNG, "foto.jpg.png" has both and PNG wins, and
    // "LOGO.PNG" and "foto.jpeg" have neither and leave no file.
    const Case cases[] = {
        { "logo.png", Stored::Png },
        { "map.jpg", Stored::Jpg },
        { "foto.jpg.png", Stored::Png },
        { "LOGO.PNG", Stored::Nothing },
        { "MAP.JPG", Stored::Nothing },
        { "foto.jpeg", Stored::Nothing },
        { "scheda.png.bak", Stored::Png },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The served bytes are a PNG for every case, so a JPG on disk can only come from the
        // choice made by name.
        serve("loghi/" + c.name, png_of(10, 6));
        auto outcome = std::make_shared<PictureOutcome>();
        LogCapture log;

        auto routine = content_picture("loghi", "0", c.name, outcome, false);
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        EXPECT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->value) << "shown whatever happens to the copy";
        fs::path file = local("2/loghi/0|" + c.name);
        switch (c.stored) {
        case Stored::Png: EXPECT_TRUE(is_png(read_file(file))); break;
        case Stored::Jpg: EXPECT_TRUE(is_jpg(read_file(file))); break;
        case Stored::Nothing: EXPECT_FALSE(fs::exists(file)); break;
        }
        // The line is not proof of a file: it is written for the three names that store nothing as
        // well.
        EXPECT_EQ(log.infos(), (std::vector<std::string> { "<color=green>SALVO IN: " + root() + "/2/loghi/0|" + c.name + "</color>" }))
            << "written also when nothing was stored";
    }
}

TEST_F(ScaricaCaricaContenuto, NamesWithUrlCharactersAreAskedForWholeAndStoredAsWritten)
{
    // Put into a URL as they are, these names would be cut or changed: "?" starts the query, "#"
    // the fragment, and "%25" would be read as a plain "%". The last name adds two UTF-8 bytes for
    // one letter and the separators "&", "=", ";" and "+".
    const std::string names[] = { "mappa?action=delete.jpg", "foto #1.jpg", "100%25 vero.png", "citt\xC3\xA0&c=d;e+f.jpg" };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        serve("mappe/7/" + name, jpg_of(6, 4));
        auto outcome = std::make_shared<PictureOutcome>();
        LogCapture log;

        auto routine = content_picture("mappe/7", "T1", name, outcome, false);
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        ASSERT_FALSE(requests().empty());
        // The log grows with each name, so the newest entry belongs to this one. The server has to
        // see the name whole, after undoing the escapes.
        EXPECT_EQ(requests().back().path, "/APP/DATA/2/mappe/7/" + name);
        EXPECT_EQ(requests().back().status, 200);
        ASSERT_TRUE(outcome->value);
        // Only the URL carries the escaped form; the file on disk keeps the name as written, or
        // the next look for a stored copy would miss it.
        EXPECT_EQ(outcome->value->source(), remote("mappe/7/") + engine::url::path_escape(name));
        EXPECT_TRUE(fs::exists(stored("T1|" + name)));
        EXPECT_TRUE(log.errors().empty());
    }
}

TEST_F(ScaricaCaricaContenuto, UpperCaseNameIsDownloadedEveryTime)
{
    serve("loghi/LOGO.PNG", png_of(10, 6));
    // The second round would be a hit if the first had left a file. As ".PNG" in capitals stores
    // nothing, each round has to ask the server again.
    for (int i = 0; i < 2; ++i) {
        auto outcome = std::make_shared<PictureOutcome>();
        auto routine = content_picture("loghi", "0", "LOGO.PNG", outcome, false);
        ASSERT_TRUE(run_until([&] { return routine.done(); }));
        EXPECT_TRUE(outcome->value);
    }
    EXPECT_EQ(requests_for("/APP/DATA/2/loghi/LOGO.PNG"), 2u);
    EXPECT_TRUE(names_in(local("2/loghi")).empty());
}

TEST_F(ScaricaCaricaContenuto, StoredCopyThatDoesNotDecodeIsRemovedAndDownloadedAgain)
{
    serve("mappe/7/map.jpg", jpg_of(12, 12));
    // The bytes begin with the marker of a JPEG and then turn into text, so a look at the start of
    // the file would accept them; only decoding shows that there is no picture.
    write_file(stored("T1|map.jpg"), "\xFF\xD8\xFF non proprio");
    auto outcome = std::make_shared<PictureOutcome>();
    LogCapture log;

    auto routine = content_picture("mappe/7", "T1", "map.jpg", outcome, false);
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    ASSERT_EQ(log.infos().size(), 1u);
    EXPECT_NE(log.infos()[0].find(stored("T1|map.jpg").string()), std::string::npos);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 12, 12 }));
    std::string written = read_file(stored("T1|map.jpg"));
    EXPECT_TRUE(is_jpg(written));
    // The damaged copy also began like a JPG, so the new file is decoded in full to show that it
    // was really replaced.
    EXPECT_TRUE(engine::image::decode(engine::Bytes(written.begin(), written.end())).ok());
}

// A map record whose folder is the stored documents' folder must not wipe them.
TEST_F(ScaricaCaricaContenuto, RemoveAllFilesNeverEmptiesTheStoredDocuments)
{
    serve("jsons/map.jpg", jpg_of(8, 8));
    write_file(local("2/jsons/struttura_comune.json"), R"({"schede":[]})");
    write_file(local("2/jsons/lingue.json"), "[]");
    // This file has the timestamp, bar and name that emptying a folder looks for, and would go in
    // any other one. That it stays shows that the emptying is refused as a whole, not just for the
    // documents.
    write_file(local("2/jsons/T0|vecchia.png"), png_of(2, 2));
    // Three spellings of one folder. A plain text comparison with "jsons" would miss the last two,
    // so the folder must be recognised by where it leads.
    for (const std::string folder : { "jsons", "jsons/", "./jsons" }) {
        SCOPED_TRACE(folder);
        auto outcome = std::make_shared<PictureOutcome>();
        LogCapture log;

        auto routine = content_picture(folder, "T1", "map.jpg", outcome, true);
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        // The refusal costs one error line and nothing else: the map is still downloaded and
        // handed over.
        EXPECT_EQ(log.errors().size(), 1u);
        EXPECT_EQ(read_file(local("2/jsons/struttura_comune.json")), R"({"schede":[]})");
        EXPECT_EQ(read_file(local("2/jsons/lingue.json")), "[]");
        EXPECT_TRUE(fs::exists(local("2/jsons/T0|vecchia.png")));
        EXPECT_TRUE(outcome->value);
        // Without this the next spelling would find T1|map.jpg stored and answer from it, and the
        // emptying would not be tried.
        fs::remove(local("2/jsons/T1|map.jpg"));
    }
}

// The download belongs to the service: the caller's going away leaves it running (its answer
// falls into a holder nobody reads), the service's going away ends it and the caller's wait.
TEST_F(ScaricaCaricaContenuto, DownloadFollowsTheServiceNotTheCaller)
{
    const std::string path = "/APP/DATA/2/mappe/7/map.jpg";
    serve("mappe/7/map.jpg", jpg_of(8, 8));
    guida::FaultRule held;
    held.path = path;
    // The gate makes the server hold its answer until the test opens it, so the caller can be sent
    // away at a known point in the download.
    held.gate = "map";
    m_server->set_fault(held);

    auto outcome = std::make_shared<PictureOutcome>();
    auto routine = content_picture("mappe/7", "T1", "map.jpg", outcome, false);
    ASSERT_EQ(m_http->in_flight(), 1u);
    // Hiding the caller's node stops the routine that waits for the picture. The request runs in a
    // routine of the service, so it goes on.
    m_caller_node->set_shown(false);
    run_frames(1);
    EXPECT_TRUE(routine.stopped());
    EXPECT_EQ(m_http->in_flight(), 1u) << "still on its way";
    EXPECT_EQ(m_service->routine_count(), 1u);
    m_server->open_gate("map");
    // Once the gate is open the service's routine ends normally; the count reaching 0 shows that
    // nothing of the abandoned download stays behind.
    ASSERT_TRUE(run_until([&] { return m_service->routine_count() == 0; }));
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_FALSE(fs::exists(stored("T1|map.jpg"))) << "storing is the caller's step";
    // Routines need their node shown, so the caller comes back before the second half starts one
    // on it.
    m_caller_node->set_shown(true);

    // The server stays silent this time, so the download can only end because the service goes
    // away.
    m_server->set_fault(mode_fault(path, FaultMode::Silence));
    auto second = content_picture("mappe/7", "T1", "map.jpg", outcome, false);
    // The count includes the request of the first half, so 2 means that the second one has reached
    // the server.
    ASSERT_TRUE(run_until([&] { return requests_for(path) == 2; }));
    // Now the service's node is hidden while the caller's stays shown. The caller must notice that
    // its download is gone, otherwise it would wait forever.
    m_service_node->set_shown(false);
    run_frames(1);
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(second.stopped()) << "the caller's routine ends on its own";
    EXPECT_EQ(m_http->in_flight(), 0u);
    // Both halves share this outcome: neither an abandoned download nor one that was cut off may
    // call back.
    EXPECT_EQ(outcome->calls, 0);
}

// ---- paths from the server that would leave the data folder ----

// An icon or a content picture (emptying its folder first, the riskiest form) whose folder or
// name leads out of the data folder, or into a sibling of it by the caller's own folder: answered
// as a failure, with one error line, no request, and nothing changed anywhere in the test's
// folder, the sibling "outside" included.
class RefusedPath : public ServerTest { };

TEST_F(RefusedPath, AnswersAFailureAndTouchesNothing)
{
    enum class Kind { Icon, Content };
    struct Case {
        Kind kind;
        std::string folder, timestamp, name;
    };
    serve("foto/7/icona.jpg", jpg_of(8, 8));
    // These two copies are what a refused path could reach inside the data folder: several cases
    // would resolve to the icon, and emptying "mappe/7" would delete the map.
    write_file(local("2/foto/7/T1|THUMB.PNG"), png_of(3, 3));
    write_file(local("2/mappe/7/T1|map.jpg"), jpg_of(4, 4));
    const fs::path outside = m_data_dir.path() / "outside";
    write_file(outside / "T1|THUMB.PNG", png_of(3, 3));
    write_file(outside / "T1|map.jpg", jpg_of(4, 4));
    const std::string icons = root() + "/2/foto/7/";
    // From root/2/foto/7 four steps up lead to the parent of the root, where "outside" lies. Not
    // every case leaves the folder: "sub/../T1|THUMB.PNG" would end at the stored icon and is
    // refused for its form alone. In the names with an explicit length, 12 characters, a zero byte
    // and "x" make 14; a file call that stops at the zero would see the ordinary stored name.
    const Case cases[] = {
        { Kind::Icon, icons, "", "../../../../outside/T1|THUMB.PNG" },
        { Kind::Icon, icons, "", "/T1|THUMB.PNG" },
        { Kind::Icon, icons, "", "sub/../T1|THUMB.PNG" },
        { Kind::Icon, root() + "/2/../../outside/", "", "T1|THUMB.PNG" },
        { Kind::Icon, outside.string() + "/", "", "T1|THUMB.PNG" },
        { Kind::Icon, icons, "", std::string("T1|THUMB.PNG\0x", 14) },
        { Kind::Content, "../../outside", "T1", "map.jpg" },
        { Kind::Content, outside.string(), "T1", "map.jpg" },
        { Kind::Content, "mappe/../../../outside", "T1", "map.jpg" },
        { Kind::Content, "mappe/7", "T1", "../../../../outside/map.jpg" },
        { Kind::Content, "mappe/7", "/T1", "map.jpg" },
        { Kind::Content, "mappe/7", "../..", "map.jpg" },
        { Kind::Content, std::string("mappe/7\0", 8), "T1", "map.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind == Kind::Icon ? "icon " : "content ") + c.folder + " " + c.timestamp + " " + c.name);
        // Taken anew for each case, so that a change is reported under the path that caused it.
        auto before = snapshot(m_data_dir.path());
        auto outcome = std::make_shared<PictureOutcome>();
        LogCapture log;

        if (c.kind == Kind::Icon) {
            auto routine = start(m_service->ScaricaCaricaSprite(remote("foto/7/icona.jpg"), c.folder, c.name, recorder(outcome)));
            // The null comes inside start(), before any frame, so a caller must be ready for its
            // callback while it is still starting the routine.
            EXPECT_EQ(outcome->calls, 1) << "an icon is answered at once, as null";
            EXPECT_EQ(outcome->value, nullptr);
            EXPECT_FALSE(routine.done()) << "and its routine ends a frame later";
            run_frames(1);
            EXPECT_TRUE(routine.done());
        } else {
            auto routine = start(m_service->ScaricaCaricaContenuto(c.folder, c.timestamp, c.name, recorder(outcome), true));
            // A refused content picture ends in the same step, with no frame in between, and the
            // caller learns of it only by the routine being done.
            EXPECT_TRUE(routine.done());
            EXPECT_EQ(outcome->calls, 0) << "a content picture is not answered";
        }
        // Several frames pass before the final checks, so that a late callback, request or file
        // change would be caught too.
        run_frames(5);

        EXPECT_EQ(outcome->calls, c.kind == Kind::Icon ? 1 : 0);
        EXPECT_EQ(log.errors().size(), 1u);
        EXPECT_EQ(snapshot(m_data_dir.path()), before);
        EXPECT_TRUE(requests().empty());
    }
}

}
}
