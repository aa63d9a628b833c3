/*
 * Checks the content folder checker by comparing the list of problems it returns with the expected
 * lines. One small municipality is written to a temporary folder and must pass without a problem.
 * Each case then starts from a fresh copy, breaks it in one way and expects exactly the problems
 * that follow. A problem line names the document, then the JSON path of the value, then the fault,
 * so the cases also fix the wording that readers of the report see.
 */
#include "server/ContentCheck.h"

#include "ServerFixture.h"

#include <algorithm>

namespace guida::test {
namespace {

// Puts the problems on separate lines for failure messages, so a failed test shows the full report
// and not only a count.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (auto& l : lines)
        text += l + "\n";
    return text;
}

TEST(ContentCheck, DemoPasses)
{
    auto problems = check_content_folder(demo_dir());
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A small good municipality that each case then breaks in one way.
void write_good_fixture(const std::filesystem::path& dir)
{
    // Two languages are declared, so text arrays carry two entries. The variety is deliberate
    // coverage: coordinates as number and as text, a list with a nested entry, and an empty icon,
    // empty logo and null map that need no file. Cases find their spot by searching this raw text,
    // so changing its spacing or key order can break them.
    write_text(dir / "3/struttura_comune.json", R"({
      "interfaceId": "1", "logo": {"timestamp": "5"},
      "mangiare": [
        {"tipo":"scheda","local_folder_path":"mangiare/a","icona":"i.png","icona_timestamp":"1",
         "categoria":["A","A"],"gallery":["1|g.jpg"],"logo":"l.png","titolo":["A","A"],"descrizione":["d","d"],
         "info":[{"tipo":"telefono","testo":"1","link":"123456"},{"tipo":"luogo","testo":"Via 1","link":"geo:43.3,11.2","lat":43.3,"lon":11.2}],
         "data":"2026-12-24T18:00/2026-12-24T23:00","orari":"Mo-Fr 08:30-12:30,15:00-19:00; Sa 09:00-12:00; PH off","lat":43.31,"lon":"11.25",
         "map":{"titolo":"m","remote_url":"mangiare/a/mappa","filename":"mappa.jpg","timestamp":"2"},"pdf":"mangiare/a/x y.pdf"},
        {"tipo":"lista","local_folder_path":"mangiare/l","icona":"i.png","icona_timestamp":"1","categoria":["L","L"],
         "voci":[{"tipo":"scheda","local_folder_path":"mangiare/l/b","icona":"","categoria":["B","B"],"titolo":["B","B"],
                  "descrizione":["b","b"],"gallery":[],"logo":"","info":[],"map":null,"pdf":""}]}
      ]})");
    write_text(dir / "3/lingue.json", R"([{"idlingue":"1","lingua":"italiano"},{"idlingue":"2","lingua":"english"}])");
    // Interface texts are accepted both as an object with an identifier and as a plain array, so
    // the good fixture holds one of each.
    write_text(dir / "3/home_interface.json", R"([{"id":"A","it":"a","en":"b"},["B","b","c"]])");
    write_text(dir / "3/home_gallery.json", R"([{"filename":"h.jpg","timestamp":"1"}])");
    write_text(dir / "3/links.json", R"(["https://a.example/","{{SERVICE_URL}}/pages/x.html"])");
    write_text(dir / "3/config_comune.json", R"({"c":{"nome":"X","onesignalappid":"abc"}})");
    // These are the files that the documents refer to. The icon "i.png" in folder "mangiare/a" is
    // looked up as DATA/3/mangiare/a/i.png, the gallery entry "1|g.jpg" loses its timestamp and
    // lies under gallery, and flags are shared by all municipalities outside folder 3. Their
    // content is a single letter, so only their presence counts.
    for (auto file : { "3/home/Logo.png", "3/mangiare/a/i.png", "3/mangiare/a/l.png", "3/mangiare/a/gallery/g.jpg",
             "3/mangiare/a/mappa/mappa.jpg", "3/mangiare/a/x y.pdf", "3/mangiare/l/i.png", "3/gallery/h.jpg",
             "lingue/italiano.png", "lingue/english.png" })
        write_text(dir / "DATA" / file, "x");
}

TEST(ContentCheck, GoodFixturePasses)
{
    TempDir dir;
    write_good_fixture(dir.path());
    // The cases below depend on this result: any problem in the unbroken fixture would be added to
    // each of their counts.
    auto problems = check_content_folder(dir.path());
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(ContentCheck, ReportsEachProblemOnItsOwnLine)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> breakage;
        std::vector<std::string> expected; // every one must appear as a whole line
    };
    // Replaces the first occurrence only, so the search text must be specific enough to hit the
    // intended entry. The assertion makes a fixture edit that no longer matches fail visibly; it
    // leaves only this lambda, not the whole test.
    auto replace_in = [](const std::filesystem::path& file, const std::string& from, const std::string& to) {
        std::string text = read_bytes(file);
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        write_text(file, text);
    };
    const std::vector<Case> cases = {
        { "document that does not parse",
            [](auto& d) { write_text(d / "3/links.json", "[\"https://a.example/\","); },
            { "3/links.json: $: does not parse" } },
        { "missing icon",
            [](auto& d) { std::filesystem::remove(d / "DATA/3/mangiare/a/i.png"); },
            { "3/struttura_comune.json: $.mangiare[0].icona: missing file DATA/3/mangiare/a/i.png" } },
        { "missing gallery picture, map and pdf",
            [](auto& d) {
                // Three files of the same entry go missing and three lines are expected, so the
                // checker must carry on after the first problem.
                std::filesystem::remove(d / "DATA/3/mangiare/a/gallery/g.jpg");
                std::filesystem::remove(d / "DATA/3/mangiare/a/mappa/mappa.jpg");
                std::filesystem::remove(d / "DATA/3/mangiare/a/x y.pdf");
            },
            { "3/struttura_comune.json: $.mangiare[0].gallery[0]: missing file DATA/3/mangiare/a/gallery/g.jpg",
                "3/struttura_comune.json: $.mangiare[0].map: missing file DATA/3/mangiare/a/mappa/mappa.jpg",
                "3/struttura_comune.json: $.mangiare[0].pdf: missing file DATA/3/mangiare/a/x y.pdf" } },
        { "missing flag, home picture and logo",
            [](auto& d) {
                std::filesystem::remove(d / "DATA/lingue/english.png");
                std::filesystem::remove(d / "DATA/3/gallery/h.jpg");
                // The logo's path is fixed: the document gives only a timestamp for it, yet the
                // problem is reported at $.logo.
                std::filesystem::remove(d / "DATA/3/home/Logo.png");
            },
            { "3/lingue.json: $[1].lingua: missing file DATA/lingue/english.png",
                "3/home_gallery.json: $[0].filename: missing file DATA/3/gallery/h.jpg",
                "3/struttura_comune.json: $.logo: missing file DATA/3/home/Logo.png" } },
        { "paths that leave the folder",
            [&](auto& d) {
                replace_in(d / "3/struttura_comune.json", "\"pdf\":\"mangiare/a/x y.pdf\"", "\"pdf\":\"../../etc/passwd\"");
                // Only the part after the bar is the file name, so the climbing path is put there
                // and the timestamp stays valid.
                replace_in(d / "3/struttura_comune.json", "\"1|g.jpg\"", "\"1|../../g.jpg\"");
                // An absolute path is refused just like one that climbs with "..", although it
                // contains no such step.
                replace_in(d / "3/struttura_comune.json", "\"mangiare/l/b\"", "\"/etc\"");
                replace_in(d / "3/home_gallery.json", "\"h.jpg\"", "\"../h.jpg\"");
                replace_in(d / "3/lingue.json", "\"english\"", "\"../english\"");
            },
            { "3/struttura_comune.json: $.mangiare[0].pdf: path leaves the content folder: DATA/3/../../etc/passwd",
                "3/struttura_comune.json: $.mangiare[0].gallery[0]: path leaves the gallery folder: \"../../g.jpg\"",
                "3/struttura_comune.json: $.mangiare[1].voci[0].local_folder_path: path leaves the content folder: \"/etc\"",
                "3/home_gallery.json: $[0].filename: path leaves the gallery folder: \"../h.jpg\"",
                "3/lingue.json: $[1].lingua: not usable as a flag file name: \"../english\"" } },
        { "wrong shapes",
            [&](auto& d) {
                replace_in(d / "3/struttura_comune.json", "\"tipo\":\"lista\"", "\"tipo\":\"elenco\"");
                replace_in(d / "3/struttura_comune.json", "\"interfaceId\": \"1\"", "\"interfaceId\": \"uno\"");
                // The first match is the title of entry 0. One text is left for two languages,
                // which gives "1 texts for 2 languages".
                replace_in(d / "3/struttura_comune.json", "\"titolo\":[\"A\",\"A\"]", "\"titolo\":[\"A\"]");
                // The list still has two elements, so the language count used for the titles stays
                // at two. The first element is wrong because its identifier "2" does not equal its
                // position, counted from 1.
                write_text(d / "3/lingue.json", R"([{"idlingue":"2","lingua":"italiano"},{"lingua":"english"}])");
                write_text(d / "3/home_interface.json", R"([{"id":"A"},"testo"])");
                write_text(d / "3/home_gallery.json", R"({"filename":"h.jpg"})");
                write_text(d / "3/links.json", R"(["https://a.example/", 5])");
                write_text(d / "3/config_comune.json", R"([{"nome":"X","onesignalappid":12}])");
            },
            { "3/struttura_comune.json: $.mangiare[1].tipo: \"elenco\" is neither \"scheda\" nor \"lista\"",
                "3/struttura_comune.json: $.interfaceId: not a whole number",
                "3/struttura_comune.json: $.mangiare[0].titolo: 1 texts for 2 languages",
                "3/lingue.json: $[0].idlingue: \"2\" at position 1",
                "3/lingue.json: $[1]: missing \"idlingue\"",
                "3/home_interface.json: $[0]: an identifier and at least one text are needed",
                "3/home_interface.json: $[1]: neither an object nor an array",
                "3/home_gallery.json: $: not an array of pictures",
                "3/links.json: $[1]: not a text",
                "3/config_comune.json: $[0].onesignalappid: not a text" } },
        { "list without voci and entry without tipo",
            [&](auto& d) {
                // The key is renamed and not removed, so the document still parses and the report
                // concerns the missing array alone.
                replace_in(d / "3/struttura_comune.json", "\"voci\":", "\"elementi\":");
                // Including the folder path in the search ties the edit to entry 0, as other
                // entries carry the same type.
                replace_in(d / "3/struttura_comune.json", "\"tipo\":\"scheda\",\"local_folder_path\":\"mangiare/a\"", "\"local_folder_path\":\"mangiare/a\"");
            },
            { "3/struttura_comune.json: $.mangiare[1]: a list without a \"voci\" array",
                "3/struttura_comune.json: $.mangiare[0]: no \"tipo\" text" } },
        { "bad date, hours and coordinates",
            [&](auto& d) {
                replace_in(d / "3/struttura_comune.json", "\"data\":\"2026-12-24T18:00/2026-12-24T23:00\"", "\"data\":\"24/12/2026\"");
                replace_in(d / "3/struttura_comune.json", "\"orari\":\"Mo-Fr", "\"orari\":\"Lu-Ve");
                // The value 43.31 occurs only on the entry itself; its second info item has 43.3,
                // which the next edit but one removes separately.
                replace_in(d / "3/struttura_comune.json", "\"lat\":43.31", "\"lat\":143.31");
                replace_in(d / "3/struttura_comune.json", "\"lat\":43.3,\"lon\":11.2", "\"lon\":11.2");
                // The nested entry gets a range whose end lies before its start, which counts as
                // no date although both halves are valid days. A latitude is added too, so that
                // the longitude is reported for its value and not for lacking its partner.
                replace_in(d / "3/struttura_comune.json", "\"descrizione\":[\"b\",\"b\"],", "\"descrizione\":[\"b\",\"b\"],\"data\":\"2026-12-26/2026-12-24\",\"lon\":\"est\",\"lat\":1,");
            },
            { "3/struttura_comune.json: $.mangiare[0].data: not a date",
                "3/struttura_comune.json: $.mangiare[0].orari: opening hours the app cannot read",
                "3/struttura_comune.json: $.mangiare[0].lat: not a coordinate between -90 and 90: 143.31",
                "3/struttura_comune.json: $.mangiare[0].info[1]: \"lon\" without \"lat\"",
                "3/struttura_comune.json: $.mangiare[1].voci[0].data: not a date",
                "3/struttura_comune.json: $.mangiare[1].voci[0].lon: not a coordinate between -180 and 180: \"est\"" } },
        { "missing document of a full municipality",
            [](auto& d) { std::filesystem::remove(d / "3/config_comune.json"); },
            { "3/config_comune.json: -: missing document" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one breakage from leaking into the next.
        TempDir dir;
        write_good_fixture(dir.path());
        c.breakage(dir.path());
        auto problems = check_content_folder(dir.path());
        for (auto& line : c.expected) {
            // The comparison is by prefix, so a problem may carry further detail after the
            // expected text and still match.
            bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.starts_with(line); });
            EXPECT_TRUE(found) << "missing: " << line << "\ngot:\n" << joined(problems);
        }
        // The equal count rules out extra problems, for instance a follow-up error caused by the
        // same breakage.
        EXPECT_EQ(problems.size(), c.expected.size()) << joined(problems);
    }
}

TEST(ContentCheck, FolderWithoutMunicipalities)
{
    TempDir dir;
    auto problems = check_content_folder(dir.path());
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no municipality folder"), std::string::npos);
    // A folder that does not exist is reported as one problem in the list, so a caller can treat
    // it like any other finding.
    EXPECT_EQ(check_content_folder(dir.path() / "missing").size(), 1u);
}

}
}
