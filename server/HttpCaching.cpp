/*
 * Answers the questions a file request raises: whether the client's copy is still current, which
 * bytes it wants and whether it takes gzip; it also does the compression. validators_for turns
 * stat data into an ETag and a date, and not_modified and byte_range compare the client's fields
 * with those same strings, so a change to their format changes what matches. Field values are cut
 * up as string_views, with trim_ows applied to the pieces. A malformed range or date counts as
 * absent. The functions share no state.
 */
#include "server/HttpCaching.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace guida {

std::string_view trim_ows(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool iequals_ascii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: std::tolower is undefined for negative values, which a signed char holds
    // for bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

namespace {

// Gives the form used for weak comparison: W/"5f-10" and "5f-10" both become "5f-10", quotes kept.
std::string_view opaque_tag(std::string_view tag)
{
    tag = trim_ows(tag);
    if (tag.starts_with("W/"))
        tag.remove_prefix(2);
    return tag;
}

}

FileValidators validators_for(const struct stat& info)
{
    char etag[64];
    // A modification time of 1700000000 and a size of 4096 give "6553f100-1000", quotes included.
    // Two 16-digit numbers with the quotes, dash and final NUL take 36 bytes, so the buffer cannot
    // cut the tag.
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", (unsigned long long)info.st_mtim.tv_sec, (unsigned long long)info.st_size);
    return { etag, format_http_date(info.st_mtim.tv_sec) };
}

bool not_modified(const FileValidators& file, std::time_t mtime, std::string_view if_none_match, std::string_view if_modified_since)
{
    // A field of blanks alone counts as absent and leaves the decision to the date below.
    if (!trim_ows(if_none_match).empty()) {
        std::string_view ours = opaque_tag(file.etag);
        while (!if_none_match.empty()) {
            // Commas split without regard to quotes. That cannot cut a tag from validators_for,
            // which holds hex digits and one dash between its quotes.
            std::size_t comma = if_none_match.find(',');
            std::string_view tag = opaque_tag(if_none_match.substr(0, comma));
            if (tag == "*" || tag == ours)
                return true;
            if (comma == std::string_view::npos)
                break;
            if_none_match.remove_prefix(comma + 1);
        }
        return false;
    }
    if (auto since = parse_http_date(if_modified_since))
        return mtime <= *since;
    return false;
}

std::string format_http_date(std::time_t t)
{
    std::tm tm {};
    gmtime_r(&t, &tm);
    char text[64];
    // %a and %b follow the LC_TIME locale. A program starts in the "C" locale, whose English names
    // HTTP requires; setting another would change this text and what strptime accepts below.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

std::optional<std::time_t> parse_http_date(std::string_view text)
{
    std::string s(trim_ows(text));
    if (s.empty() || s.size() > 64)
        return std::nullopt;
    // Each format starts from a zeroed tm, because a failed strptime may leave fields set. The end
    // check refuses trailing text, and timegm reads the fields as UTC where mktime would apply the
    // local zone.
    for (const char* format : { "%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y" }) {
        std::tm tm {};
        const char* end = strptime(s.c_str(), format, &tm);
        if (end && *end == '\0')
            return timegm(&tm);
    }
    return std::nullopt;
}

// An entry naming gzip outweighs "*" in whatever order they come: "gzip;q=0, *" gives false
// although star is set, while "br, *" gives true. If gzip is named twice, the last entry counts.
bool accepts_gzip(std::string_view header)
{
    bool star = false, gzip = false, gzip_refused = false;
    while (!header.empty()) {
        std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view {} : header.substr(comma + 1);
        std::size_t semi = item.find(';');
        std::string_view coding = trim_ows(item.substr(0, semi));
        bool refused = false;
        if (semi != std::string_view::npos) {
            std::string_view param = trim_ows(item.substr(semi + 1));
            if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
                std::string q(trim_ows(param.substr(2)));
                // Only zero or less refuses, so q=0.5 and q=1 count alike. Text without a number
                // converts to 0 and refuses too.
                refused = std::strtod(q.c_str(), nullptr) <= 0.0;
            }
        }
        if (iequals_ascii(coding, "gzip") || iequals_ascii(coding, "x-gzip")) {
            gzip = !refused;
            gzip_refused = refused;
        } else if (coding == "*") {
            star = !refused;
        }
    }
    return gzip || (star && !gzip_refused);
}

std::optional<std::string> gzip_compress(std::string_view bytes)
{
    z_stream z {};
    // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own
    // header.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound covers the worst case for one call with Z_FINISH, so no output loop is needed
    // and a result other than Z_STREAM_END is a failure.
    std::string out(deflateBound(&z, uLong(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// For a file of 1000 bytes, "bytes=0-499" gives 0 to 499, "bytes=-200" gives 800 to 999,
// "bytes=900-" gives 900 to 999, "bytes=1000-" is unsatisfiable, and "bytes=5-2" gets the whole
// file.
ByteRange byte_range(std::string_view range, std::string_view if_range, const FileValidators& file, std::size_t size)
{
    ByteRange whole;
    range = trim_ows(range);
    if_range = trim_ows(if_range);
    if (range.empty())
        return whole;
    // The comparison is exact, so a tag with W/ in front never matches. Sending the whole file on
    // a mismatch keeps a client from joining bytes of two versions.
    if (!if_range.empty() && if_range != file.etag && if_range != file.last_modified)
        return whole;
    constexpr std::string_view unit = "bytes=";
    if (range.size() < unit.size() || !std::equal(unit.begin(), unit.end(), range.begin(), [](char a, char b) { return a == std::tolower((unsigned char)b); }))
        return whole;
    std::string_view spec = trim_ows(range.substr(unit.size()));
    if (spec.find(',') != std::string_view::npos)
        return whole;
    std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos)
        return whole;
    auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        // Eighteen digits stay below 2^64, so stoull cannot throw for overflow.
        if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(std::string(digits));
    };
    std::string_view from = trim_ows(spec.substr(0, dash)), to = trim_ows(spec.substr(dash + 1));
    ByteRange part { ByteRange::Kind::Part, 0, 0 };
    if (from.empty()) {
        auto suffix = number(to);
        if (!suffix)
            return whole;
        // An empty file must leave here, since size - 1 below would wrap around.
        if (*suffix == 0 || size == 0)
            return { ByteRange::Kind::Unsatisfiable };
        part.first = size - std::size_t(std::min<std::uint64_t>(*suffix, size));
        part.last = size - 1;
        return part;
    }
    auto first = number(from);
    // An open end becomes the largest value and is cut to size - 1 further down.
    auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(to);
    if (!first || !last || *last < *first)
        return whole;
    // This also catches size 0, before size - 1 is computed.
    if (*first >= size)
        return { ByteRange::Kind::Unsatisfiable };
    part.first = std::size_t(*first);
    part.last = std::size_t(std::min<std::uint64_t>(*last, size - 1));
    return part;
}

}
