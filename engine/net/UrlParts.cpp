/*
 * Splits an address with libcurl's parser and reads values out of form-encoded queries. parse()
 * decodes the path but leaves the query encoded, because query_value() must split at "&" and "="
 * before decoding: an escaped "%26" then stays inside its value.
 */
#include "engine/net/UrlParts.h"

#include "engine/core/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

namespace engine::url {

namespace {

struct UrlHandle {
    CURLU* u { curl_url() };
    ~UrlHandle() { curl_url_cleanup(u); }
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const
    {
        char* out = nullptr;
        if (curl_url_get(u, part, &out, flags) != CURLUE_OK || !out)
            return std::nullopt;
        // Copied first, since the text belongs to libcurl and must go back through curl_free.
        std::string s(out);
        curl_free(out);
        return s;
    }
};


}

std::string path_escape(std::string_view path) { return text::percent_encode(path, "/"); }

std::optional<Parts> parse(std::string_view address)
{
    UrlHandle h;
    if (!h.u)
        return std::nullopt;
    std::string text(address);
    // Schemes libcurl cannot transfer are accepted too, as only the parts are wanted.
    if (curl_url_set(h.u, CURLUPART_URL, text.c_str(), CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    Parts p;
    p.scheme = h.get(CURLUPART_SCHEME).value_or("");
    std::transform(p.scheme.begin(), p.scheme.end(), p.scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    p.host = h.get(CURLUPART_HOST).value_or("");
    p.path = h.get(CURLUPART_PATH, CURLU_URLDECODE).value_or("/");
    p.query = h.get(CURLUPART_QUERY).value_or("");
    return p;
}

std::string form_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // "a%2Fb+c" becomes "a/b c". A "%" without two hex digits after it is kept as it stands.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && engine::text::hex_digit(text[i + 1]) >= 0 && engine::text::hex_digit(text[i + 2]) >= 0) {
            out += char(engine::text::hex_digit(text[i + 1]) * 16 + engine::text::hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name)
{
    std::size_t start = 0;
    // In "a=1&q=x+y", looking for "q" skips the pair ending at 3, restarts at 4 and returns "x y".
    // After the last pair start is one past the size, which ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view pair = query.substr(start, end - start);
        std::size_t eq = pair.find('=');
        // The name is compared still encoded, and a pair without "=" never matches; "q=" gives an
        // empty string, not null.
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return form_decode(pair.substr(eq + 1));
        start = end + 1;
    }
    return std::nullopt;
}

}
