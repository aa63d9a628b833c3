// The browser build of the guide (build/web: index.html, guida.js, guida.wasm, guida.data, ...)
// served at "/" of the content service's own origin, so the page reaches /APP/manager.php
// without crossing origins. Types a browser insists on (application/wasm), gzip for clients that
// accept it (compressed once per file version and kept), and cache rules: a name that carries
// a content hash ("guida.0123456789abcdef.wasm") is kept a year, anything else, the entry page
// first, is revalidated on every load with its ETag.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace guida {

struct WebAppAnswer {
    int status { 200 };
    std::string type;
    std::shared_ptr<const std::string> body; // null for 304
    bool gzipped { false };
    std::vector<std::pair<std::string, std::string>> headers;
};

class WebAppFiles {
public:
    explicit WebAppFiles(std::filesystem::path folder);

    // The answer to a GET of `path` ("/" is index.html), or nullopt when the folder has no such
    // file (the caller goes on with its own routes). Paths that leave the folder have none.
    std::optional<WebAppAnswer> answer(std::string_view path, std::string_view accept_encoding,
        std::string_view if_none_match) const;

    static std::string type_for(std::string_view name);
    static bool is_hashed_name(std::string_view name);

private:
    struct Cached {
        std::string etag;
        std::shared_ptr<const std::string> plain;
        std::shared_ptr<const std::string> gzipped;
    };
    std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Cached, std::less<>> m_cache;
};

}
