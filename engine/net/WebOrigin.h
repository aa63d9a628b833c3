// The origin (scheme, host, port) of a web address, read with libcurl's URL parser. Used to tell
// whether a page shown in the in-app web view belongs to the content service before its script
// messages are heard, so the reading is strict: an address that a browser and a simple reading
// could take for different hosts has no origin at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct WebOrigin {
    std::string scheme; // "http" or "https"
    std::string host;   // lower case; an IPv6 literal keeps its brackets
    int port { 0 };     // the scheme's default when the address names none

    bool operator==(const WebOrigin&) const = default;

    // nullopt for anything but an http or https address written "scheme://host..." (the form
    // the URL rule lets through to the web view), and for one that carries
    // user information (even empty), a backslash, a space, a control or non-ASCII byte, a
    // percent sign in its host, a host that libcurl reads differently from its text, or port 0.
    static std::optional<WebOrigin> of(std::string_view url);

    // Both addresses have an origin and it is the same.
    static bool same(std::string_view a, std::string_view b);
};

}
