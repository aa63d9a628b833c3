// The browser build's files as guida-server serves them: types, compression, cache rules, and
// nothing outside the build folder.
#include "server/HttpCaching.h"
#include "server/WebAppFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using guida::WebAppFiles;

namespace {

// Returns the first header whose name matches exactly, case included, or an empty string when
// there is none, so a missing header shows up as a failed comparison.
std::string header(const guida::WebAppAnswer& a, const std::string& name)
{
    for (auto& [n, v] : a.headers)
        if (n == name)
            return v;
    return {};
}

std::string gunzip(const std::string& packed)
{
    z_stream z {};
    // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of its own zlib
    // wrapper.
    inflateInit2(&z, 16 + MAX_WBITS);
    // The single inflate call can fill at most this 1 MiB; total_out then cuts the buffer to the
    // bytes really produced, 4000 for guida.js.
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

class WebAppFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TMPDIR is the test process's own folder.
        root = fs::temp_directory_path() / "web-app-files";
        dir = root / "web";
        fs::create_directories(dir);
        write("index.html", "<!doctype html><title>Guida</title>");
        // A run of one repeated byte packs very well, so the gzip form is sure to be smaller than
        // the plain one.
        write("guida.js", std::string(4000, 'j'));
        // The explicit length 4 keeps the leading NUL; built from the bare literal, the string
        // would end before its first byte.
        write("guida.0123456789abcdef.wasm", std::string("\0asm", 4) + std::string(4000, 'w'));
        write("logo.png", "\x89PNG");
        fs::create_directories(root / "secret");
        // The name is joined to dir, so this lands in root/secret, beside the served folder. The
        // file really exists, so an empty answer for it is a refusal and not a plain miss.
        write("../secret/key.txt", "no");
    }
    void write(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
    void TearDown() override { fs::remove_all(root); }
    fs::path root, dir;
};

}

TEST_F(WebAppFilesTest, TypesAndCacheRulesByName)
{
    WebAppFiles files(dir);
    struct Case {
        const char* path;
        const char* type;
        const char* cache;
    } cases[] = {
        { "/", "text/html; charset=utf-8", "no-cache" },
        { "/index.html", "text/html; charset=utf-8", "no-cache" },
        { "/guida.js", "application/javascript", "no-cache" },
        { "/guida.0123456789abcdef.wasm", "application/wasm", "public, max-age=31536000, immutable" },
        { "/logo.png", "image/png", "no-cache" },
    };
    for (auto& c : cases) {
        auto a = files.answer(c.path, "", "");
        ASSERT_TRUE(a) << c.path;
        EXPECT_EQ(a->status, 200) << c.path;
        EXPECT_EQ(a->type, c.type) << c.path;
        EXPECT_EQ(header(*a, "Cache-Control"), c.cache) << c.path;
        EXPECT_FALSE(a->gzipped) << c.path;
    }
    // Both 8 and 16 hex digits count as a hash. The names below fail for having no hash, for the
    // non-hex x, and for having nothing before the hash.
    EXPECT_TRUE(WebAppFiles::is_hashed_name("guida.0123abcd.data"));
    EXPECT_FALSE(WebAppFiles::is_hashed_name("guida.data"));
    EXPECT_FALSE(WebAppFiles::is_hashed_name("guida.0123abcx.data"));
    EXPECT_FALSE(WebAppFiles::is_hashed_name("0123abcd.data"));
}

TEST_F(WebAppFilesTest, GzipForClientsThatAcceptItAndRevalidationByTag)
{
    WebAppFiles files(dir);
    auto plain = files.answer("/guida.js", "", "");
    auto packed = files.answer("/guida.js", "gzip, deflate", "");
    ASSERT_TRUE(plain && packed);
    EXPECT_TRUE(packed->gzipped);
    EXPECT_LT(packed->body->size(), plain->body->size());
    EXPECT_EQ(gunzip(*packed->body), *plain->body);
    EXPECT_NE(header(*plain, "ETag"), header(*packed, "ETag")) << "the two forms are different bytes";
    EXPECT_EQ(header(*packed, "Vary"), "Accept-Encoding");
    // Sending back the tag of the same form gives 304 without a body; the plain form's tag, tried
    // next, must give the full 200.
    auto again = files.answer("/guida.js", "gzip", header(*packed, "ETag"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_FALSE(again->body);
    auto other = files.answer("/guida.js", "gzip", header(*plain, "ETag"));
    EXPECT_EQ(other->status, 200) << "the plain form's tag does not validate the compressed one";
}

TEST_F(WebAppFilesTest, NothingOutsideTheFolder)
{
    WebAppFiles files(dir);
    // Besides climbing out with dots, the list tries a hidden name, a missing subfolder, a missing
    // file, a path without its leading slash and a backslash separator.
    for (const char* path : { "/../secret/key.txt", "/..", "/.hidden", "/a/b.js", "/missing.js", "", "/secret\\key.txt" })
        EXPECT_FALSE(files.answer(path, "gzip", "")) << path;
}
