/*
 * Turns a relative path from outside into a file path under a base folder, or refuses it. The text
 * is checked first; then symbolic links are resolved and the result is compared with the base,
 * since a link can lead out without any ".." in the text. Content types come from the extension
 * alone.
 */
#include "server/ContentPaths.h"

#include <algorithm>
#include <cctype>

namespace guida {

namespace fs = std::filesystem;

bool is_safe_relative_path(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/')
        return false;
    if (relative.find('\0') != std::string_view::npos || relative.find('\\') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // An empty last segment still gets a turn, so "a/" ends normally. Only a segment equal to ".."
    // is refused: "a/../b" fails at its second segment, "a..b" passes.
    while (start <= relative.size()) {
        auto slash = relative.find('/', start);
        auto end = slash == std::string_view::npos ? relative.size() : slash;
        if (relative.substr(start, end - start) == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

std::optional<fs::path> resolve_inside(const fs::path& base, std::string_view relative)
{
    if (!is_safe_relative_path(relative))
        return std::nullopt;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(base, ec);
    if (ec)
        return std::nullopt;
    fs::path target = fs::weakly_canonical(root / fs::path(std::string(relative)), ec);
    if (ec)
        return std::nullopt;
    // Compare whole components so "/srv/content2" is not taken as inside "/srv/content".
    auto root_end = root.end();
    if (!root.empty() && root.filename().empty())
        --root_end; // a trailing separator shows up as an empty last component
    // With root /srv/content and target /srv/content/img/a.png, r reaches root_end and the target
    // is inside. A shorter or different target stops r earlier.
    auto [r, t] = std::mismatch(root.begin(), root_end, target.begin(), target.end());
    if (r != root_end)
        return std::nullopt;
    return target;
}

std::string content_type_for(const fs::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".pdf")
        return "application/pdf";
    if (ext == ".json")
        return "application/json";
    if (ext == ".html" || ext == ".htm")
        return "text/html; charset=utf-8";
    if (ext == ".txt")
        return "text/plain; charset=utf-8";
    if (ext == ".css")
        return "text/css";
    return "application/octet-stream";
}

}
