// The HTTP rules that let clients and caches keep what the service sends: validators of a file
// and the conditional-request test, the Accept-Encoding test, and gzip itself.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace guida {

// Optional white space (spaces and tabs) off both ends of a field value or list element, and the
// case-blind ASCII comparison of field names and tokens.
std::string_view trim_ows(std::string_view);
bool iequals_ascii(std::string_view a, std::string_view b);

struct FileValidators {
    std::string etag;          // "\"<mtime hex>-<size hex>\"", like common static web servers
    std::string last_modified; // IMF-fixdate of the modification time
};

FileValidators validators_for(const struct stat& info);

// Whether a conditional GET may be answered 304. If-None-Match, when present, decides alone
// (weak comparison, "*" matches); otherwise If-Modified-Since does, at one-second resolution.
bool not_modified(const FileValidators& file, std::time_t mtime, std::string_view if_none_match,
    std::string_view if_modified_since);

// Parses an IMF-fixdate (also the obsolete RFC 850 and asctime forms); nullopt when it is none.
std::optional<std::time_t> parse_http_date(std::string_view text);
std::string format_http_date(std::time_t);

// What a GET of a file of `size` bytes answers to its Range field (RFC 9110): the whole file when
// there is none, or one that is not a single well-formed byte range (a server may ignore it),
// or If-Range names another version; otherwise the part asked for, inclusive and cut to the
// file, or Unsatisfiable when it starts past the end.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind { Kind::Whole };
    std::size_t first { 0 };
    std::size_t last { 0 };
};
ByteRange byte_range(std::string_view range, std::string_view if_range, const FileValidators& file, std::size_t size);

// Whether the Accept-Encoding value allows gzip: "gzip", "x-gzip" or "*" without q=0.
bool accepts_gzip(std::string_view accept_encoding);

// The gzip member of the bytes (level 6), or nullopt when zlib fails.
std::optional<std::string> gzip_compress(std::string_view bytes);

}
