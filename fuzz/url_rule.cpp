// libFuzzer target for the address rules: the URL opener's and web view's scheme rule, the
// printable form of a refused address, and the origin check of script messages. Whatever has an
// origin is a web page the rule allows; the printable form is one clean line of UTF-8.
#include "engine/net/WebOrigin.h"
#include "engine/platform/UrlRule.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view url(reinterpret_cast<const char*>(data), size);
    namespace rule = engine::url_rule;

    bool page = rule::allowed(url, rule::Allowed::WebPages);
    bool opener = rule::allowed(url, rule::Allowed::OpenerSchemes);
    if (page && !opener)
        std::abort();

    std::string shown = rule::printable(url);
    for (unsigned char c : shown)
        if (c < 0x20 || c == 0x7F)
            std::abort();
    if (rule::printable(shown) != shown)
        std::abort();

    auto origin = engine::WebOrigin::of(url);
    if (origin) {
        if (!page || origin->host.empty() || origin->port <= 0 || origin->port > 65535)
            std::abort();
        if (origin->scheme != "http" && origin->scheme != "https")
            std::abort();
        for (char c : origin->host)
            if (c >= 'A' && c <= 'Z')
                std::abort();
    }
    if (engine::WebOrigin::same(url, url) != origin.has_value())
        std::abort();
    // An address split in two at its first newline: the halves compare alike both ways.
    auto newline = url.find('\n');
    if (newline != std::string_view::npos) {
        std::string_view a = url.substr(0, newline), b = url.substr(newline + 1);
        if (engine::WebOrigin::same(a, b) != engine::WebOrigin::same(b, a))
            std::abort();
    }
    return 0;
}
