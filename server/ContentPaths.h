// Path rules shared by the server and the content check: a relative path taken from a request or
// a document must stay inside its base folder, and files get their content type by extension.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace guida {

// False for an empty path, an absolute one, a NUL or backslash, or any ".." segment.
bool is_safe_relative_path(std::string_view relative);

// base / relative, resolved through weakly_canonical, when it is a safe relative path and the
// result (symbolic links followed) still lies inside base. Nothing is created or read.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& base, std::string_view relative);

// "image/png", "application/json", ...; application/octet-stream for unknown extensions.
std::string content_type_for(const std::filesystem::path&);

}
