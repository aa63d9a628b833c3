// Which addresses the platform services may hand on, and how a refused one is logged. The URL
// opener and the in-app web view both go through here, so no implementation can skip the rule.
#pragma once

#include <string>
#include <string_view>

namespace engine::url_rule {

enum class Allowed { OpenerSchemes, WebPages };

// The scheme before the first ':', lower-cased; empty when the address does not start with one.
std::string scheme(std::string_view url);

// OpenerSchemes: http, https, tel, mailto, geo. WebPages: http, https.
// The scheme is compared case-insensitively and must open the address. Something must follow
// it ("tel:" alone is refused); http and https need "//" and a host. Addresses with control
// characters (ASCII or C1) or bytes that are not UTF-8 are refused whatever their scheme.
bool allowed(std::string_view url, Allowed);

// The text with control characters and bytes that are not UTF-8 written as \xNN, so a log line
// stays one line and stays valid UTF-8.
std::string printable(std::string_view text);

// The one error-level line for a refused address: "URL rifiutato: <printable url>".
void log_refused(std::string_view url);

}
