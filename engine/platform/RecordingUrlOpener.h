// A URL opener that opens nothing and keeps what it was asked to open, in order. Headless runs,
// tests and the automation driver use it; the player prints an open_url event from its observer.
#pragma once

#include "engine/platform/UrlOpener.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class RecordingUrlOpener final : public UrlOpener {
public:
    using Observer = std::function<void(const std::string& url)>;

    // Every address that passed the scheme rule, oldest first. Refused ones are not here.
    const std::vector<std::string>& opened() const { return m_opened; }
    void clear() { m_opened.clear(); }

    // Called after each recorded address; an empty observer turns it off.
    void set_observer(Observer observer) { m_observer = std::move(observer); }

    // Whether the addresses that pass the rule count as opened (default) or as an opener that
    // failed; either way they are recorded.
    void set_fails(bool fails) { m_fails = fails; }
    bool fails() const { return m_fails; }

protected:
    void do_open(const std::string& url, ResultHandler result) override;

private:
    std::vector<std::string> m_opened;
    Observer m_observer;
    bool m_fails { false };
};

}
