// The parts of a web address, read with libcurl's URL parser, for showing an address to people
// (a host in a bar, a place name from a map link). Nothing here is used to decide what may be
// opened: that is the URL rule's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::url {

struct Parts {
    std::string scheme; // lower case
    std::string host;   // as written, without user or port
    std::string path;   // percent-decoded; "/" when the address has none
    std::string query;  // without "?", still encoded
};

// Null for an address the parser refuses. An address without a scheme is read as https.
std::optional<Parts> parse(std::string_view address);

// Percent escapes decoded, "+" read as a space (form encoding, as in map links' q=).
std::string form_decode(std::string_view text);

// A relative path of names as the content writes them ("folder/foto 1.jpg") made fit to follow
// an address's own path: every byte but letters, digits, "-._~" and the "/" between names as
// %XX, so "?", "#", "%" and spaces in a name stay part of it.
std::string path_escape(std::string_view path);

// The decoded value of the first `name=` parameter of a query; null when there is none.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

}
