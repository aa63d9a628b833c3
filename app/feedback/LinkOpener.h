// Opens an address through the platform's URL opener and, when it cannot be opened (refused by
// the address rule, or the system's opener failed), tells the citizen on the feedback band.
// Every handler of the app that opens an address outside the app goes through here.
#pragma once

#include <string>

namespace guida {

void open_link(const std::string& url);

}
