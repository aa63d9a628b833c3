// The link that opens the guide at a card: the service's address with the card's folder in the
// fragment ("https://guida.comune.example/#scheda=notizie/biblioteca"), percent-encoded so any
// folder name survives the trip through a message or a chat.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace guida {

std::string share_link(std::string_view service_url, std::string_view folder);
// The folder a link or its fragment names ("#scheda=..." among other "&"-separated fields),
// decoded; null when it names none.
std::optional<std::string> shared_folder(std::string_view address);
// The value of field `name` among the "&"-separated fields after an address's "#" (or of the
// whole text when it has none, as a query string), percent-decoded; null when absent or empty.
std::optional<std::string> address_field(std::string_view address, std::string_view name);

}
