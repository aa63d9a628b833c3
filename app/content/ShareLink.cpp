/*
 * Builds the link to a card and reads such links back. Both directions use the field name
 * "scheda", so a change to it in one must be made in the other.
 */
#include "app/content/ShareLink.h"

#include "engine/core/Text.h"

namespace guida {

std::string share_link(std::string_view service_url, std::string_view folder)
{
    std::string base(service_url);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/#scheda=" + engine::text::percent_encode(folder, "/");
}

std::optional<std::string> address_field(std::string_view address, std::string_view name)
{
    auto hash = address.find('#');
    std::string_view fields = hash == std::string_view::npos ? address : address.substr(hash + 1);
    while (!fields.empty()) {
        auto amp = fields.find('&');
        std::string_view field = fields.substr(0, amp);
        fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
        // The name must fill the field up to its "=", so "schedario=x" is no match for "scheda".
        // The size test comes first and keeps the index of "=" inside the field.
        if (field.size() <= name.size() || field.substr(0, name.size()) != name || field[name.size()] != '=')
            continue;
        std::string value;
        for (std::size_t i = name.size() + 1; i < field.size(); ++i) {
            const int high = i + 2 < field.size() ? engine::text::hex_digit(field[i + 1]) : -1;
            const int low = i + 2 < field.size() ? engine::text::hex_digit(field[i + 2]) : -1;
            // A "%" without two hex digits after it stays as written, so "50%" remains "50%".
            // "%2F" gives 2 * 16 + 15 = 47, a slash. A "+" is not turned into a space.
            if (field[i] == '%' && high >= 0 && low >= 0) {
                value += char(high * 16 + low);
                i += 2;
            } else {
                value += field[i];
            }
        }
        // The first field with the name decides, even when empty: "scheda=&scheda=a" gives null.
        if (value.empty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> shared_folder(std::string_view address) { return address_field(address, "scheda"); }

}
