#include "server/WebAppFiles.h"

#include "server/HttpCaching.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace guida {

namespace {

std::string extension(std::string_view name)
{
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

bool compressible(std::string_view type)
{
    return type.starts_with("text/") || type == "application/javascript" || type == "application/wasm"
        || type == "application/json" || type == "application/manifest+json" || type == "application/octet-stream";
}

}

WebAppFiles::WebAppFiles(std::filesystem::path folder) : m_folder(std::move(folder)) { }

std::string WebAppFiles::type_for(std::string_view name)
{
    std::string ext = extension(name);
    if (ext == "html")
        return "text/html; charset=utf-8";
    if (ext == "js")
        return "application/javascript";
    if (ext == "wasm")
        return "application/wasm";
    if (ext == "json")
        return "application/json";
    if (ext == "webmanifest")
        return "application/manifest+json";
    if (ext == "css")
        return "text/css";
    if (ext == "png")
        return "image/png";
    if (ext == "svg")
        return "image/svg+xml";
    return "application/octet-stream";
}

bool WebAppFiles::is_hashed_name(std::string_view name)
{
    // name.<at least 8 hex digits>.ext
    auto last = name.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return false;
    auto before = name.rfind('.', last - 1);
    if (before == std::string_view::npos)
        return false;
    auto hash = name.substr(before + 1, last - before - 1);
    if (hash.size() < 8)
        return false;
    for (char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::optional<WebAppAnswer> WebAppFiles::answer(std::string_view path, std::string_view accept_encoding,
    std::string_view if_none_match) const
{
    std::string name = path == "/" ? std::string("index.html") : std::string(path.substr(path.starts_with('/') ? 1 : 0));
    // One level of plain names only: the build folder is flat.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.starts_with('.')
        || name.find('\0') != std::string::npos)
        return std::nullopt;
    auto file = m_folder / name;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileValidators v = validators_for(info);
    std::string type = type_for(name);
    bool gzip = compressible(type) && accepts_gzip(accept_encoding);

    WebAppAnswer out;
    out.type = type;
    // The two forms differ in their bytes, so in their tags too.
    std::string etag = gzip ? v.etag.substr(0, v.etag.size() - 1) + "-gz\"" : v.etag;
    out.headers.emplace_back("ETag", etag);
    out.headers.emplace_back("Cache-Control", is_hashed_name(name) ? "public, max-age=31536000, immutable" : "no-cache");
    if (compressible(type))
        out.headers.emplace_back("Vary", "Accept-Encoding");
    if (!if_none_match.empty() && not_modified({ etag, v.last_modified }, info.st_mtim.tv_sec, if_none_match, {})) {
        out.status = 304;
        return out;
    }

    std::lock_guard lock(m_mutex);
    auto& cached = m_cache[name];
    if (cached.etag != v.etag || !cached.plain) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        cached = { v.etag, std::make_shared<const std::string>(bytes.str()), nullptr };
    }
    if (gzip && !cached.gzipped) {
        if (auto packed = gzip_compress(*cached.plain))
            cached.gzipped = std::make_shared<const std::string>(std::move(*packed));
    }
    out.gzipped = gzip && cached.gzipped;
    out.body = out.gzipped ? cached.gzipped : cached.plain;
    return out;
}

}
