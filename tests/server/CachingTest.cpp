// What lets clients and caches keep the service's answers: validators and 304 on DATA files,
// gzip for documents when the client asks, and the header rules behind both.
#include "ServerFixture.h"

#include "server/HttpCaching.h"

#include <zlib.h>

#include <thread>

namespace guida::test {
namespace {

// Inflates a whole gzip body in memory for comparison with the plain document. Failures come back
// as marker text instead of an exception, so the caller's EXPECT_EQ fails and prints the reason.
std::string gunzip(const std::string& bytes)
{
    z_stream z {};
    // Window bits of 15 plus 16 make zlib accept only a gzip wrapper. A zlib or raw deflate stream
    // sent under the name gzip therefore fails here, although its payload might be correct.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return "<inflateInit failed>";
    std::string out;
    // The cast is needed because next_in is not const unless zlib is built for it; inflate only
    // reads the input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    char buffer[16384];
    int rc;
    // Each pass offers a fresh 16384-byte buffer, and Z_OK means there may be more to come. Input
    // that is empty or cut short ends the loop with Z_BUF_ERROR, since inflate can then make no
    // progress.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out is the space left over, so the difference is what this pass produced: a
        // 20000-byte document appends 16384 bytes and then 3616.
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    // Z_STREAM_END is reached only after the gzip trailer's checksum and length have matched, so a
    // truncated or damaged body never counts as a good one.
    return rc == Z_STREAM_END ? out : "<not gzip>";
}

TEST(HttpCaching, AcceptEncoding)
{
    // Codings are compared as whole names without regard to case, so "gzipx" is refused. A weight
    // of zero refuses however many decimals it has, and gzip's own entry overrides the wildcard:
    // "*, gzip;q=0" means no. An empty header also means no compression.
    const std::pair<const char*, bool> cases[] = {
        { "gzip", true }, { "deflate, gzip, br, zstd", true }, { "GZIP", true }, { "x-gzip", true },
        { "gzip;q=0.5", true }, { "gzip; q=0", false }, { "gzip;q=0.000", false }, { "*", true },
        { "*;q=0", false }, { "*, gzip;q=0", false }, { "br", false }, { "", false }, { "identity", false },
        { "gzipx", false },
    };
    for (auto& [header, expected] : cases)
        EXPECT_EQ(accepts_gzip(header), expected) << header;
}

TEST(HttpCaching, ConditionalRequests)
{
    // Only the modification time and the size are filled in, and both validators come from them.
    // The tag is the two numbers in hexadecimal: 1700000000 is 6553f100 and 307 is 133.
    struct stat info {};
    info.st_mtim.tv_sec = 1'700'000'000;
    info.st_size = 307;
    FileValidators v = validators_for(info);
    EXPECT_EQ(v.etag, "\"6553f100-133\"");
    EXPECT_EQ(v.last_modified, "Tue, 14 Nov 2023 22:13:20 GMT");

    struct Case {
        const char* if_none_match;
        const char* if_modified_since;
        bool not_modified;
    };
    // The tag matches in its weak form, inside a list or through "*", while 134 stands for a file
    // one byte longer. A date matches when it is equal to or later than the file's time, so one
    // second earlier asks for the file again. All three HTTP date forms are read, and a date that
    // cannot be parsed is ignored, which leads to a full answer.
    const Case cases[] = {
        { "\"6553f100-133\"", "", true },
        { "W/\"6553f100-133\"", "", true },
        { "\"other\", \"6553f100-133\"", "", true },
        { "*", "", true },
        { "\"6553f100-134\"", "", false },
        { "\"other\"", "Tue, 14 Nov 2023 22:13:20 GMT", false }, // an ETag present decides alone
        { "", "Tue, 14 Nov 2023 22:13:20 GMT", true },
        { "", "Wed, 15 Nov 2023 00:00:00 GMT", true },
        { "", "Tue, 14 Nov 2023 22:13:19 GMT", false },
        { "", "Tuesday, 14-Nov-23 22:13:20 GMT", true },
        { "", "Tue Nov 14 22:13:20 2023", true },
        { "", "yesterday", false },
        { "", "", false },
    };
    // The file time is passed as a number beside the validators, so a date condition can be
    // compared as a time and not as text. Both headers are printed on failure, because the rows
    // have no names.
    for (auto& c : cases)
        EXPECT_EQ(not_modified(v, info.st_mtim.tv_sec, c.if_none_match, c.if_modified_since), c.not_modified)
            << c.if_none_match << " | " << c.if_modified_since;
}

TEST_F(ContentServerTest, DataFilesAnswerAConditionalGetWith304)
{
    TempDir dir;
    write_text(dir.path() / "DATA/2/icona.png", "first version");
    start(dir.path());

    auto first = client().Get("/APP/DATA/2/icona.png");
    ASSERT_TRUE(first);
    // The validators are taken from the server's answer and sent back unchanged, as a cache would
    // do. The file has just been written, so their exact values cannot be known beforehand.
    std::string etag = first->get_header_value("ETag");
    std::string modified = first->get_header_value("Last-Modified");
    EXPECT_FALSE(etag.empty());
    EXPECT_TRUE(modified.ends_with(" GMT")) << modified;

    auto same = client().Get("/APP/DATA/2/icona.png", { { "If-None-Match", etag } });
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    EXPECT_EQ(same->body, "");
    // The 304 repeats the tag, so the client knows which stored copy has been confirmed.
    EXPECT_EQ(same->get_header_value("ETag"), etag);
    auto since = client().Get("/APP/DATA/2/icona.png", { { "If-Modified-Since", modified } });
    ASSERT_TRUE(since);
    EXPECT_EQ(since->status, 304);

    // A new version of the file no longer matches the client's copy.
    write_text(dir.path() / "DATA/2/icona.png", "second, longer version");
    // The two texts differ in length, 13 bytes against 22. The tag includes the size, so it
    // changes even if both writes fall within the same second.
    auto changed = client().Get("/APP/DATA/2/icona.png", { { "If-None-Match", etag } });
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "second, longer version");
    EXPECT_NE(changed->get_header_value("ETag"), etag);

    // "*" matches any existing file, so this shows that existence is settled before the condition:
    // a missing file gives 404 and not 304.
    auto missing = client().Get("/APP/DATA/2/nessuna.png", { { "If-None-Match", "*" } });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // The records see the 304 as such.
    auto records = server().requests();
    // The assertion protects the index below. Records follow the order of the requests, so index 1
    // is the If-None-Match request, and its byte count of zero agrees with the empty body.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[1].status, 304);
    EXPECT_EQ(records[1].bytes, 0u);
}

TEST_F(ContentServerTest, DocumentsCarryNoValidators)
{
    // "*" would match anything that had a validator. A 200 here shows that documents are answered
    // in full whatever condition the client sends.
    auto res = client().Post("/APP/manager.php", { { "If-None-Match", "*" } }, "action=GET_LINGUE&idcomune=2",
        "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("ETag"));
    EXPECT_FALSE(res->has_header("Last-Modified"));
}

TEST_F(ContentServerTest, DocumentsGoCompressedWhenTheClientAsks)
{
    // Without this the client library could unpack the body itself, and the test could no longer
    // compare the compressed size or run gunzip on what was sent.
    client().set_decompress(false);
    std::string expected = read_bytes(demo_dir() / "2/struttura_comune.json");
    std::string form = "action=GET_STRUTTURA&idcomune=2";
    struct Case {
        const char* accept_encoding;
        bool gzip;
    };
    const Case cases[] = { { "gzip", true }, { "deflate, gzip, br, zstd", true }, { "br", false }, { "gzip;q=0", false }, { nullptr, false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.accept_encoding ? c.accept_encoding : "(none)");
        httplib::Headers headers;
        // A null entry stands for a request to which the test adds no Accept-Encoding header, as
        // distinct from one that names other codings.
        if (c.accept_encoding)
            headers.emplace("Accept-Encoding", c.accept_encoding);
        auto res = client().Post("/APP/manager.php", headers, form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // Vary is expected on the plain answers too. A shared cache that stored a plain answer
        // without it could not tell that the next client's Accept-Encoding matters, and the
        // reverse would hand gzip to a client that cannot read it.
        EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding");
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        if (c.gzip) {
            EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
            // Requiring less than half the size shows that the data really shrank, since a gzip
            // wrapper around stored blocks would also pass the round trip below.
            EXPECT_LT(res->body.size(), expected.size() / 2);
            EXPECT_EQ(gunzip(res->body), expected);
        } else {
            EXPECT_FALSE(res->has_header("Content-Encoding"));
            EXPECT_EQ(res->body, expected);
        }
    }

    // A fault's answer goes as the rule says, never compressed.
    server().set_fault(FaultRule::parse("action=GET_STRUTTURA,status=500,body=<html>guasto</html>").value());
    // The request does accept gzip, so the plain body expected below is due to the fault and not
    // to the client's header.
    auto fault = client().Post("/APP/manager.php", { { "Accept-Encoding", "gzip" } }, form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->status, 500);
    EXPECT_EQ(fault->body, "<html>guasto</html>");
}

TEST_F(ContentServerTest, AnEditedDocumentIsServedAtOnce)
{
    TempDir dir;
    write_text(dir.path() / "2/lingue.json", R"([{"idlingue":"1","lingua":"italiano"}])");
    start(dir.path());
    client().set_decompress(false);
    // The first round rewrites the text that was there at start, and the second replaces it while
    // the server runs, with no restart between them. A copy kept from the first round would show
    // up in the second.
    for (const char* version : { R"([{"idlingue":"1","lingua":"italiano"}])", R"([{"idlingue":"1","lingua":"deutsch"},{"idlingue":"2","lingua":"x"}])" }) {
        write_text(dir.path() / "2/lingue.json", version);
        // Both forms are requested after each write, because a stale compressed copy could survive
        // even when the plain text is fresh.
        for (bool gzip : { false, true }) {
            httplib::Headers headers;
            if (gzip)
                headers.emplace("Accept-Encoding", "gzip");
            auto res = client().Post("/APP/manager.php", headers, "action=GET_LINGUE&idcomune=2", "application/x-www-form-urlencoded");
            ASSERT_TRUE(res);
            EXPECT_EQ(gzip ? gunzip(res->body) : res->body, version);
        }
    }
}

// Only a document of its kind tells a cache in front to keep it: JSON that parses, in the
// top-level form the app reads, long enough for the app's own test.
TEST_F(ContentServerTest, OnlyADocumentOfItsFormIsMarkedForCaches)
{
    struct Case {
        const char* action;
        const char* file;
        std::string text;
        bool valid;
    };
    // Some refused rows do not parse, such as the one with a trailing comma. Others parse but have
    // the wrong form: an object where an array of entries belongs, or an array in which a single
    // element is of the wrong kind, like the 7 in the gallery. GET_COMUNI accepts both an array
    // and an object keyed by identifier, but not an object that holds only an error text.
    const Case cases[] = {
        { "GET_STRUTTURA", "struttura_comune.json", R"({"interfaceId":"1","notizie":[],"eventi":[{"tipo":"scheda"}]})", true },
        { "GET_STRUTTURA", "struttura_comune.json", R"({"errore":"manutenzione in corso"})", false },
        { "GET_STRUTTURA", "struttura_comune.json", R"({"interfaceId":"1","logo":{"timestamp":"1"}})", false },
        { "GET_STRUTTURA", "struttura_comune.json", R"({"notizie":{"tipo":"scheda"},"eventi":[]})", false },
        { "GET_STRUTTURA", "struttura_comune.json", R"([{"notizie":[]}, {"eventi":[]}])", false },
        { "GET_LINGUE", "lingue.json", R"([{"idlingue":"1","lingua":"italiano"}])", true },
        { "GET_LINGUE", "lingue.json", R"({"dati": [1, 2,, ]})", false },
        { "GET_LINGUE", "lingue.json", R"([{"idlingue":"1","lingua":"italiano"},])", false },
        { "GET_LINGUE", "lingue.json", R"(["italiano", "english"])", false },
        { "GET_INTERFACE_TEXTS", "home_interface.json", R"([["1","Benvenuti","Welcome"]])", true },
        { "GET_INTERFACE_TEXTS", "home_interface.json", R"([{"id":"1","it":"Benvenuti"}])", true },
        { "GET_INTERFACE_TEXTS", "home_interface.json", R"({"1":["Benvenuti","Welcome"]})", false },
        { "GET_HOME_GALLERY", "home_gallery.json", R"([{"filename":"a.jpg","timestamp":"1"}])", true },
        { "GET_HOME_GALLERY", "home_gallery.json", R"([{"filename":"a.jpg","timestamp":"1"}, 7])", false },
        { "GET_HOME_LINKS", "links.json", R"(["https://example.org/|1"])", true },
        { "GET_HOME_LINKS", "links.json", R"([{"url":"https://example.org/"}])", false },
        { "GET_COMUNI", "config_comune.json", R"([{"idcomune":"5","nome":"Prova"}])", true },
        { "GET_COMUNI", "config_comune.json", R"({"5":{"idcomune":"5","nome":"Prova"}})", true },
        { "GET_COMUNI", "config_comune.json", R"({"errore":"manutenzione in corso"})", false },
        { "GET_COMUNI", "config_comune.json", R"(["5", {"nome":"Prova"}])", false },
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(dir.path() / "5" / c.file, c.text);
        start(dir.path());
        auto answer = post(c.action, "5");
        ASSERT_TRUE(answer);
        // Status and body are the same for good and bad rows: a document of the wrong form is
        // still served byte for byte, and only the header tells them apart.
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, c.text);
        // The client returns an empty string for a header that is absent, so "" here means the
        // answer is not marked.
        EXPECT_EQ(answer->get_header_value("X-Guida-Document"), c.valid ? "valid" : "");
    }

    // A fault's body is judged as what it is, not as the document it replaces.
    write_text(dir.path() / "5/lingue.json", R"([{"idlingue":"1","lingua":"italiano"}])");
    start(dir.path());
    EXPECT_EQ(post("GET_LINGUE", "5")->get_header_value("X-Guida-Document"), "valid");
    server().set_fault(FaultRule::parse(R"(action=GET_LINGUE,body={"errore":"manutenzione in corso"})").value());
    EXPECT_EQ(post("GET_LINGUE", "5")->get_header_value("X-Guida-Document"), "");
    // The body comes last in the rule and contains commas itself. It has to arrive whole to be
    // judged valid, so this also shows that the body is not split at them.
    server().set_fault(FaultRule::parse(R"(action=GET_LINGUE,body=[{"idlingue":"2","lingua":"english"}])").value());
    EXPECT_EQ(post("GET_LINGUE", "5")->get_header_value("X-Guida-Document"), "valid");
}

}
}
