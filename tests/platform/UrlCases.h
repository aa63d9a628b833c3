// Addresses and whether each service takes them: the URL opener (http, https, tel, mailto, geo)
// and the in-app web view (http and https only).
#pragma once

#include <string>
#include <vector>

namespace test {

// One address with two answers. In this table an address that counts as a web page is also one the
// opener takes; the reverse fails for tel, mailto and geo.
struct UrlCase {
    // A std::string rather than a C string, because some cases hold a NUL in the middle.
    std::string url;
    bool opener;
    bool web_page;
};

// The table is built on the first call and then shared, so the reference stays valid for the rest
// of the run and callers must not expect a fresh copy.
inline const std::vector<UrlCase>& url_cases()
{
    using namespace std::string_literals;
    static const std::vector<UrlCase> cases {
        { "http://example.it", true, true },
        { "https://www.comune.example/APP/Disclaimer/Policy.php?id=2", true, true },
        { "HTTPS://EXAMPLE.IT/Path", true, true },
        { "HtTp://a", true, true },
        { "https://example.it/città e dintorni?q=a&b=c#x", true, true },
        // Shell metacharacters, harmless even if something wrongly ran a shell on them.
        { "https://example.it/a b; echo $(echo x) `echo y` | cat && true", true, true },
        { "tel://+39 0123 456789", true, false },
        { "tel:+390123456789", true, false },
        { "TEL:123", true, false },
        { "mailto:info@comune.example?subject=Ciao", true, false },
        { "mailto://info@comune.example", true, false },
        { "MailTo:a@b", true, false },
        { "geo:45.07,7.68", true, false },
        { "GEO:0,0?q=Municipio", true, false },

        { "", false, false },
        { "javascript:alert(1)", false, false },
        { "JavaScript:alert(1)", false, false },
        { "file:///etc/passwd", false, false },
        { "FILE://localhost/etc/passwd", false, false },
        { "intent://scan/#Intent;scheme=zxing;end", false, false },
        { "data:text/html,<script>1</script>", false, false },
        { "ftp://example.it", false, false },
        { "content://media/external", false, false },
        { "httpss://example.it", false, false },
        { "example.it", false, false },
        { "www.example.it/path", false, false },
        { "//example.it", false, false },
        { ":tel:123", false, false },
        { "1http://example.it", false, false },
        { "-https://example.it", false, false },
        { " https://example.it", false, false },
        { "http ://example.it", false, false },
        { "https:example.it", false, false },
        { "https:/example.it", false, false },
        { "https:/h://h/ttps/h", false, false },
        { "https:h://h/", false, false },
        { "https://", false, false },
        { "https:///etc/passwd", false, false },
        { "http://?q", false, false },
        { "tel:", false, false },
        { "tel://", false, false },
        { "mailto:", false, false },
        { "geo:", false, false },
        { "https://exa\nmple.it", false, false },
        { "https://example.it\r", false, false },
        { "tel:12\t34", false, false },
        { "https://example.it/\x7f", false, false },
        { "https://example.it/\x1b[31m", false, false },
        { "https\0://example.it"s, false, false },
        { "https://example.it/\0javascript:x"s, false, false },
        { "https://example.it/\xc2\x85next", false, false },
        { "https://example.it/\xff", false, false },
        { "https://example.it/\xc3", false, false },
        { "https://example.it/\xe0\x80\xaf", false, false },
    };
    return cases;
}

// Shows a case in a failure message without breaking the line.
inline std::string shown(const std::string& url)
{
    std::string out;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // index in front of the hex digits.
    for (unsigned char c : url) {
        // Anything outside printable ASCII is escaped, so even a valid "à" comes out as \xc3\xa0.
        // A backslash is not doubled, which makes the result good for reading but not for turning
        // back into the address.
        if (c < 0x20 || c >= 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            // The high four bits give the first digit and the low four the second: 0x1b becomes
            // "1" and "b".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

}
