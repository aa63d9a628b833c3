#include "server/HttpCaching.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace guida {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

std::string_view opaque_tag(std::string_view tag)
{
    tag = trim(tag);
    if (tag.starts_with("W/"))
        tag.remove_prefix(2);
    return tag;
}

}

FileValidators validators_for(const struct stat& info)
{
    char etag[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", (unsigned long long)info.st_mtim.tv_sec, (unsigned long long)info.st_size);
    return { etag, format_http_date(info.st_mtim.tv_sec) };
}

bool not_modified(const FileValidators& file, std::time_t mtime, std::string_view if_none_match, std::string_view if_modified_since)
{
    if (!trim(if_none_match).empty()) {
        std::string_view ours = opaque_tag(file.etag);
        while (!if_none_match.empty()) {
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
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

std::optional<std::time_t> parse_http_date(std::string_view text)
{
    std::string s(trim(text));
    if (s.empty() || s.size() > 64)
        return std::nullopt;
    for (const char* format : { "%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y" }) {
        std::tm tm {};
        const char* end = strptime(s.c_str(), format, &tm);
        if (end && *end == '\0')
            return timegm(&tm);
    }
    return std::nullopt;
}

bool accepts_gzip(std::string_view header)
{
    bool star = false, gzip = false, gzip_refused = false;
    while (!header.empty()) {
        std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view {} : header.substr(comma + 1);
        std::size_t semi = item.find(';');
        std::string_view coding = trim(item.substr(0, semi));
        bool refused = false;
        if (semi != std::string_view::npos) {
            std::string_view param = trim(item.substr(semi + 1));
            if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
                std::string q(trim(param.substr(2)));
                refused = std::strtod(q.c_str(), nullptr) <= 0.0;
            }
        }
        if (iequals(coding, "gzip") || iequals(coding, "x-gzip")) {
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
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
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

}
