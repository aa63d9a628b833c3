// libFuzzer target: no text, however it is made, resolves or joins to a place outside the
// data folder. Input: a base and a piece separated by the first newline.
#include "engine/storage/DataFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

const std::string& root()
{
    static const std::string path = [] {
        std::string pattern = "/tmp/guida-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern + "/data";
    }();
    return path;
}

// The resolved path must be the root or lie under it, with no "." or ".." component.
void check_inside(const std::filesystem::path& resolved)
{
    const std::filesystem::path base(root());
    auto it = resolved.begin();
    for (auto part = base.begin(); part != base.end(); ++part, ++it) {
        if (it == resolved.end() || *it != *part)
            std::abort();
    }
    for (; it != resolved.end(); ++it) {
        if (*it == ".." || *it == "." || it->empty())
            std::abort();
    }
    if (resolved.native().find('\0') != std::string::npos)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const engine::DataFolder folder(root());
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Any text as a local path, as given and after the root.
    if (auto resolved = folder.resolve(input))
        check_inside(resolved.value());
    if (auto resolved = folder.resolve(root() + "/" + std::string(input)))
        check_inside(resolved.value());

    // A base and a server piece.
    auto newline = input.find('\n');
    std::string_view base = input.substr(0, newline);
    std::string_view piece = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    for (const std::string& b : { std::string(base), root() + "/" + std::string(base) }) {
        auto joined = folder.join(b, piece);
        if (!joined)
            continue;
        if (joined.value() != b + std::string(piece) || piece.starts_with('/'))
            std::abort();
        if (auto resolved = folder.resolve(joined.value()))
            check_inside(resolved.value());
    }

    // The pattern matcher on arbitrary text must end and agree with itself on a literal.
    (void)engine::DataFolder::matches(base, piece);
    if (base.find_first_of("*?") == std::string_view::npos && !engine::DataFolder::matches(base, base))
        std::abort();
    return 0;
}
