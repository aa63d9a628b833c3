// The system's share sheet, where it has one (a phone's browser): the user picks the app that
// gets the link. Fire and forget: the sheet itself is the feedback, and a cancelled share is no
// fault.
#pragma once

#include <string>

namespace engine {

class ShareSheet {
public:
    ShareSheet() = default;
    ShareSheet(const ShareSheet&) = delete;
    ShareSheet& operator=(const ShareSheet&) = delete;
    virtual ~ShareSheet() = default;

    virtual void share(const std::string& title, const std::string& url) = 0;
};

}
