#include "app/content/ShareLink.h"

#include "engine/core/Text.h"

namespace guida {

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~'
        || c == '/';
}

}

std::string share_link(std::string_view service_url, std::string_view folder)
{
    std::string base(service_url);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    static const char digits[] = "0123456789ABCDEF";
    std::string out = base + "/#scheda=";
    for (unsigned char c : folder) {
        if (unreserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> shared_folder(std::string_view address)
{
    auto hash = address.find('#');
    std::string_view fields = hash == std::string_view::npos ? address : address.substr(hash + 1);
    while (!fields.empty()) {
        auto amp = fields.find('&');
        std::string_view field = fields.substr(0, amp);
        fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
        constexpr std::string_view key = "scheda=";
        if (field.substr(0, key.size()) != key)
            continue;
        std::string folder;
        for (std::size_t i = key.size(); i < field.size(); ++i) {
            const int high = i + 2 < field.size() ? engine::text::hex_digit(field[i + 1]) : -1;
            const int low = i + 2 < field.size() ? engine::text::hex_digit(field[i + 2]) : -1;
            if (field[i] == '%' && high >= 0 && low >= 0) {
                folder += char(high * 16 + low);
                i += 2;
            } else {
                folder += field[i];
            }
        }
        if (folder.empty())
            return std::nullopt;
        return folder;
    }
    return std::nullopt;
}

}
