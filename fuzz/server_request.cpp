// libFuzzer target for guida-server's request handling, in-process: any bytes a client could
// send get answers that are HTTP/1.1 responses (or nothing yet, for a request still unfinished),
// and nothing outside the content folder ever appears in them.
#include "support.h"

#include "server/ContentServer.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

constexpr const char* secret = "SECRET-OUTSIDE-THE-CONTENT-FOLDER";

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

guida::ContentServer& server()
{
    static guida::ContentServer* made = [] {
        auto root = guida::fuzz::run_folder();
        auto content = root / "content";
        write(root / "secret.txt", secret);
        write(content / "2/lingue.json", R"([{"idlingue":"1","lingua":"italiano"}])");
        write(content / "2/links.json", R"(["{{SERVICE_URL}}/pages/p.html"])");
        write(content / "2/config_comune.json", R"([{"idcomune":"2","nome":"Prova","onesignalappid":"x"}])");
        write(content / "DATA/2/i.png", "not really a picture");
        write(content / "pages/p.html", "<html>p</html>");
        std::filesystem::create_symlink(root / "secret.txt", content / "DATA/link.txt");
        auto* s = new guida::ContentServer(content);
        if (s->start() <= 0)
            std::abort();
        return s;
    }();
    return *made;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view received(reinterpret_cast<const char*>(data), size);
    std::string answers = server().answer_bytes(received);
    server().clear_requests();
    if (!answers.empty() && !answers.starts_with("HTTP/1.1 "))
        std::abort();
    if (answers.find(secret) != std::string::npos)
        std::abort();
    return 0;
}
