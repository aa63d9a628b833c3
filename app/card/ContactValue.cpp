/*
 * Turns contact records into the text shown on a card's lines. line_value is the entry point: for
 * most lines it finds one record through record_for_line and passes it to contact_value, which
 * prefers the record's own text and otherwise shortens its link according to the kind.
 */
#include "app/card/ContactValue.h"

#include "engine/core/Text.h"
#include "engine/net/UrlParts.h"

#include <array>
#include <cctype>

namespace guida {

namespace {

// The position is the line number, so the order must match the indices SchedaMgr::line_for
// returns.
constexpr std::array<const char*, 7> LineKinds = { "luogo", "telefono", "cellulare", "facebook", "instagram", "sito web", "email" };

bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Host and path, without the scheme, the query or a closing "/".
std::string host_and_path(const std::string& link)
{
    auto parts = engine::url::parse(link);
    // A link that cannot be parsed, or has no host, is shown unchanged.
    if (!parts || parts->host.empty())
        return link;
    std::string out = parts->host;
    if (parts->path != "/")
        out += parts->path;
    // Stops at the host's length, so only the path loses its slashes: "/menu/" becomes "/menu".
    while (out.size() > parts->host.size() && out.back() == '/')
        out.pop_back();
    return out;
}

std::string email_address(const std::string& link)
{
    std::string_view s(link);
    if (starts_with_nocase(s, "mailto:"))
        s.remove_prefix(7);
    // Cut before decoding, so an encoded question mark inside the address is not taken for the
    // start of the query.
    if (auto q = s.find('?'); q != std::string_view::npos)
        s = s.substr(0, q);
    return engine::url::form_decode(s);
}

// The place a map link names: its q= value, or query= of the Maps URL form.
std::string place(const std::string& link)
{
    // A missing or blank q falls through to query, and if both fail the host and path are shown.
    if (auto parts = engine::url::parse(link))
        for (const char* name : { "q", "query" })
            if (auto q = engine::url::query_value(parts->query, name); q && !engine::text::trim(*q).empty())
                return std::string(engine::text::trim(*q));
    return host_and_path(link);
}

bool same_word(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && starts_with_nocase(a, b);
}

}

const info* record_for_line(const std::vector<info>& infos, int line)
{
    // Checked before the cast to an unsigned index, which would turn a negative line into a huge
    // one.
    if (line < 0 || std::size_t(line) >= LineKinds.size())
        return nullptr;
    for (const info& record : infos)
        if (record.tipo == LineKinds[std::size_t(line)])
            return &record;
    return nullptr;
}

std::string contact_value(const info& record)
{
    // A text that only names the kind ("Facebook" on a facebook record) repeats the caption.
    std::string testo(engine::text::trim(record.testo));
    if (!testo.empty() && !same_word(testo, record.tipo))
        return testo;
    const std::string link(engine::text::trim(record.link));
    if (record.tipo == "telefono" || record.tipo == "cellulare")
        return link;
    if (record.tipo == "email")
        return email_address(link);
    if (record.tipo == "luogo")
        return place(link);
    return host_and_path(link);
}

std::string line_value(const std::vector<info>& infos, int line)
{
    if (line != 0) {
        const info* record = record_for_line(infos, line);
        return record ? contact_value(*record) : std::string();
    }
    std::string places;
    // Empty values are skipped, so no blank lines appear: values "A", "" and "B" give "A" and "B"
    // on two lines.
    for (const info& record : infos)
        if (record.tipo == LineKinds[0])
            if (std::string place = contact_value(record); !place.empty())
                places += (places.empty() ? "" : "\n") + place;
    return places;
}

}
