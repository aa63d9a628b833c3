#include "engine/json/JsonDocument.h"

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

namespace {

// nlohmann parses iteratively, but writing back and the readers' own walks recurse; a
// document nested this deep is no content document, so it is refused before parsing.
std::optional<std::string> too_deep(std::string_view text)
{
    int depth = 0;
    bool in_string = false;
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (in_string) {
            if (c == '\\')
                ++i, ++column;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JsonDocument::max_depth) {
                return "nesting deeper than " + std::to_string(JsonDocument::max_depth) + " at line "
                    + std::to_string(line) + ", column " + std::to_string(column);
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// "[json.exception.parse_error.101] parse error at line 1, ..." without the bracketed tag.
std::string without_tag(std::string_view what)
{
    if (what.starts_with('[')) {
        auto end = what.find("] ");
        if (end != std::string_view::npos)
            what.remove_prefix(end + 2);
    }
    return std::string(what);
}

}

JsonDocument::JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

Result<JsonDocument> JsonDocument::parse(std::string_view text)
{
    if (auto deep = too_deep(text))
        return Error { "JSON: " + *deep };
    JsonDocument document;
    try {
        document.m_tree = std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json::parse(text.begin(), text.end()));
    } catch (const nlohmann::ordered_json::exception& e) {
        return Error { "JSON: " + without_tag(e.what()) };
    } catch (const std::bad_alloc&) {
        return Error { "JSON: out of memory" };
    }
    return document;
}

JsonNode JsonDocument::root() const { return JsonNode(m_tree.get()); }

}
