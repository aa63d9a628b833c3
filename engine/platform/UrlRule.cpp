/*
 * Decides which addresses may be opened and makes refused ones printable for the log. allowed()
 * first checks every byte, then takes the scheme, then applies the rule for what follows it. It
 * and printable() both walk the text with utf8_length(), so they agree on which bytes are
 * malformed or control characters.
 */
#include "engine/platform/UrlRule.h"

#include "engine/core/Log.h"

#include <array>
#include <cstdint>

namespace engine::url_rule {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Length of the well-formed UTF-8 sequence at text[i], 0 when the byte does not start one.
// Overlong forms, surrogates and values past U+10FFFF count as malformed.
std::size_t utf8_length(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t n = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // Lead bytes C0 and C1 could only start overlong forms, so two-byte sequences begin at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // Only the second byte needs a narrower range: after E0, a value below A0 would be
        // overlong, and after ED, one above 9F would be a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        // Likewise, F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to stay
        // within U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this check also keeps the reads
    // below in bounds.
    if (i + n > text.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

// U+0080 to U+009F are encoded as C2 80 to C2 9F, so a test of single bytes would miss them.
bool is_c1_control(std::string_view text, std::size_t i, std::size_t length)
{
    return length == 2 && std::uint8_t(text[i]) == 0xC2 && std::uint8_t(text[i + 1]) <= 0x9F;
}

bool is_ascii_control(char c) { return std::uint8_t(c) < 0x20 || c == 0x7F; }

bool clean_text(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_length(text, i);
        if (n == 0 || (n == 1 && is_ascii_control(text[i])) || is_c1_control(text, i, n))
            return false;
        i += n;
    }
    return true;
}

}

std::string scheme(std::string_view url)
{
    if (url.empty() || !is_alpha(url[0]))
        return {};
    std::string result;
    for (char c : url) {
        if (c == ':')
            return result;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return {};
        result += to_lower(c);
    }
    // No colon was found, so there is no scheme.
    return {};
}

bool allowed(std::string_view url, Allowed which)
{
    if (!clean_text(url))
        return false;
    std::string name = scheme(url);
    if (name.empty())
        return false;
    // A non-empty name means a colon stands right after it, so skipping one more character stays
    // in range: "tel:12" leaves "12".
    std::string_view rest = url.substr(name.size() + 1);

    if (name == "http" || name == "https") {
        if (!rest.starts_with("//"))
            return false;
        std::string_view host = rest.substr(2);
        return !host.empty() && host[0] != '/' && host[0] != '?' && host[0] != '#';
    }
    if (which == Allowed::WebPages)
        return false;
    if (name == "tel" || name == "mailto" || name == "geo") {
        if (rest.starts_with("//"))
            rest.remove_prefix(2);
        return !rest.empty();
    }
    return false;
}

std::string printable(std::string_view text)
{
    static constexpr std::array<char, 16> hex { '0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f' };
    auto escape = [&](std::string& out, char c) {
        // The unsigned cast keeps the table index within 0 to 15 for bytes above 7F; a line feed
        // becomes \x0a.
        auto b = std::uint8_t(c);
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_length(text, i);
        if (n == 0) {
            escape(out, text[i]);
            // Skips just the bad byte, so valid text right after it is still read from its own
            // start.
            ++i;
            continue;
        }
        if ((n == 1 && is_ascii_control(text[i])) || is_c1_control(text, i, n)) {
            for (std::size_t k = 0; k < n; ++k)
                escape(out, text[i + k]);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

void log_refused(std::string_view url)
{
    log::error("URL rifiutato: " + printable(url));
}

}
