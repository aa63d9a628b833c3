// The platform's URL opener: hands web pages, telephone numbers, map and e-mail links to the
// system. The app's handlers call open(); the player picks the implementation (desktop or recording).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class UrlOpener {
public:
    UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;
    virtual ~UrlOpener() = default;

    enum class Result { Opened, Refused, Failed };
    // Hears once how an open went: Refused at once for an address the rule refuses; Failed when
    // the system's opener cannot be started or gives up soon after; Opened otherwise. It may be
    // called inside open() or later, from poll().
    using ResultHandler = std::function<void(Result)>;

    // Opens the address when is_allowed(); otherwise logs "URL rifiutato: <url>" at error level
    // (control characters escaped) and opens nothing. Failures are logged too.
    void open(const std::string& url, ResultHandler result = {});

    // Delivers results that come later (an opener that exits with an error). The player runs it
    // every frame, on the UI thread.
    virtual void poll() { }

    // Only http, https, tel, mailto and geo addresses, scheme in any case ("tel:" and "tel://"
    // alike), with something after the scheme and no control characters.
    static bool is_allowed(std::string_view url);

protected:
    // Called only with addresses that passed is_allowed(); calls `result` once, now or from poll().
    virtual void do_open(const std::string& url, ResultHandler result) = 0;
};

}
