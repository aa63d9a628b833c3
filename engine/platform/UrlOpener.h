// The platform's URL opener: hands web pages, telephone numbers, map and e-mail links to the
// system. The app's handlers call open(); the player picks the implementation (desktop or recording).
#pragma once

#include <string>
#include <string_view>

namespace engine {

class UrlOpener {
public:
    UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;
    virtual ~UrlOpener() = default;

    // Opens the address when is_allowed(); otherwise logs "URL rifiutato: <url>" at error level
    // (control characters escaped) and opens nothing. Reports no result: failures are logged.
    void open(const std::string& url);

    // Only http, https, tel, mailto and geo addresses, scheme in any case ("tel:" and "tel://"
    // alike), with something after the scheme and no control characters.
    static bool is_allowed(std::string_view url);

protected:
    // Called only with addresses that passed is_allowed().
    virtual void do_open(const std::string& url) = 0;
};

}
