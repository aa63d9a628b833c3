#include "engine/net/WebOrigin.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace engine {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// A part of the parsed address; nullopt when it has none.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The scheme as the address writes it: everything before the first ':'.
std::string_view written_scheme(std::string_view url) { return url.substr(0, std::min(url.find(':'), url.size())); }

// The host as the address writes it: from the "//" right after the scheme's ':' to the first
// of "/?#", without the port. libcurl also reads "https:/host" and "https:host", and a "://"
// further on (in "https:/h://x/") is no authority at all: with the "//" anywhere else, or
// user information in the authority, nullopt.
std::optional<std::string_view> written_host(std::string_view url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//")
        return std::nullopt;
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        return authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}

std::optional<WebOrigin> WebOrigin::of(std::string_view url)
{
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F || c == '\\')
            return std::nullopt;
    auto written = written_host(url);
    if (!written || written->empty() || written->find('%') != std::string_view::npos)
        return std::nullopt;

    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    if (!scheme || (lower(*scheme) != "http" && lower(*scheme) != "https") || lower(*scheme) != lower(std::string(written_scheme(url))))
        return std::nullopt;
    if (part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD) || part(u.get(), CURLUPART_OPTIONS))
        return std::nullopt;
    auto host = part(u.get(), CURLUPART_HOST);
    auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || !port || lower(*host) != lower(std::string(*written)))
        return std::nullopt;
    WebOrigin origin { lower(*scheme), lower(*host), 0 };
    try {
        origin.port = std::stoi(*port);
    } catch (...) {
        return std::nullopt;
    }
    if (origin.port <= 0 || origin.port > 65535) // libcurl takes ":0"; no page is served there
        return std::nullopt;
    return origin;
}

bool WebOrigin::same(std::string_view a, std::string_view b)
{
    auto first = of(a);
    auto second = of(b);
    return first && second && *first == *second;
}

}
