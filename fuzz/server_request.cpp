// libFuzzer target for guida-server's request handling, in-process: any bytes a client could
// send on one connection (several requests, framing errors among them) get answers that are
// whole HTTP/1.1 responses one after the other (or nothing yet, for a request still unfinished),
// none after a refusal, and nothing outside the content folder ever appears in them. The framing
// decides the same on the bytes as they arrive: a prefix is unfinished, or framed as the whole.
#include "support.h"

#include "server/ContentServer.h"
#include "server/FramedRequest.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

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

// Walks the answers: each a status line, a head, and as many body bytes as it announces (none
// for an answer to HEAD, which announces them all the same).
void check_answers(std::string_view answers)
{
    constexpr std::string_view start = "HTTP/1.1 ";
    while (!answers.empty()) {
        if (!answers.starts_with(start))
            std::abort();
        std::size_t head_end = answers.find("\r\n\r\n");
        if (head_end == std::string_view::npos)
            std::abort();
        std::string_view head = answers.substr(0, head_end + 2);
        answers.remove_prefix(head_end + 4);
        std::size_t length = 0;
        constexpr std::string_view field = "\r\nContent-Length: ";
        if (auto at = head.find(field); at != std::string_view::npos)
            length = std::strtoull(std::string(head.substr(at + field.size())).c_str(), nullptr, 10);
        if (length > 0 && (answers.empty() || answers.starts_with(start)))
            continue;
        if (answers.size() < length)
            std::abort();
        answers.remove_prefix(length);
        if (head.find("\r\nConnection: close\r\n") != std::string_view::npos && !answers.empty())
            std::abort(); // nothing may follow an answer that closes
    }
}

void check_framing_as_it_arrives(std::string_view received, std::size_t cut)
{
    constexpr std::size_t head = 32 * 1024, body = 1 << 20;
    auto whole = guida::FramedRequest::from(received, head, body);
    auto part = guida::FramedRequest::from(received.substr(0, cut), head, body);
    using Kind = guida::FramedRequest::Kind;
    if (part.kind == Kind::Complete
        && (whole.kind != Kind::Complete || whole.consumed != part.consumed || whole.request != part.request || whole.range != part.range))
        std::abort();
    if (part.kind == Kind::Refused && (whole.kind != Kind::Refused || whole.status != part.status))
        std::abort();
    if (whole.kind == Kind::Complete && (whole.consumed == 0 || whole.consumed > received.size()))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view received(reinterpret_cast<const char*>(data), size);
    std::string answers = server().answer_bytes(received);
    server().clear_requests();
    check_answers(answers);
    if (answers.find(secret) != std::string::npos)
        std::abort();
    if (size > 0)
        check_framing_as_it_arrives(received, std::size_t(data[0]) * size / 256);
    return 0;
}
