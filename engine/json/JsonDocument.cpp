#include "engine/json/JsonDocument.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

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

using Tree = nlohmann::ordered_json;

// Builds the tree as the library's own reader does (members in document order, a repeated key
// keeps its first place and takes the last value), but gathers an object's members before
// making it: an object whose member list grows copies every member already in it, since the
// ordered map's keys are const, and a large document's top-level members are whole arrays.
class TreeBuilder {
public:
    bool null() { return put(Tree(nullptr)); }
    bool boolean(bool value) { return put(Tree(value)); }
    bool number_integer(Tree::number_integer_t value) { return put(Tree(value)); }
    bool number_unsigned(Tree::number_unsigned_t value) { return put(Tree(value)); }
    bool number_float(Tree::number_float_t value, const Tree::string_t&) { return put(Tree(value)); }
    bool string(Tree::string_t& value) { return put(Tree(std::move(value))); }
    bool binary(Tree::binary_t& value) { return put(Tree::binary(std::move(value))); }
    bool start_object(std::size_t)
    {
        m_open.emplace_back().object = true;
        return true;
    }
    bool key(Tree::string_t& key)
    {
        m_open.back().key = std::move(key);
        return true;
    }
    bool end_object()
    {
        Open open = std::move(m_open.back());
        m_open.pop_back();
        Tree object = Tree::object();
        auto& members = object.get_ref<Tree::object_t&>();
        members.reserve(open.members.size());
        for (auto& [key, value] : open.members) {
            auto [at, added] = members.emplace(std::move(key), std::move(value));
            if (!added)
                at->second = std::move(value);
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t)
    {
        m_open.emplace_back();
        return true;
    }
    bool end_array()
    {
        Open open = std::move(m_open.back());
        m_open.pop_back();
        Tree array = Tree::array();
        array.get_ref<Tree::array_t&>() = std::move(open.elements);
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        m_error = error.what();
        return false;
    }

    Tree take() { return std::move(m_root); }
    const std::string& error() const { return m_error; }

private:
    struct Open {
        bool object { false };
        std::string key;
        std::vector<std::pair<std::string, Tree>> members;
        std::vector<Tree> elements;
    };
    bool put(Tree value)
    {
        if (m_open.empty())
            m_root = std::move(value);
        else if (Open& open = m_open.back(); open.object)
            open.members.emplace_back(std::move(open.key), std::move(value));
        else
            open.elements.push_back(std::move(value));
        return true;
    }

    std::vector<Open> m_open;
    Tree m_root;
    std::string m_error;
};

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
        TreeBuilder builder;
        if (!Tree::sax_parse(text.begin(), text.end(), &builder))
            return Error { "JSON: " + without_tag(builder.error()) };
        document.m_tree = std::make_unique<Tree>(builder.take());
    } catch (const nlohmann::ordered_json::exception& e) {
        return Error { "JSON: " + without_tag(e.what()) };
    } catch (const std::bad_alloc&) {
        return Error { "JSON: out of memory" };
    }
    return document;
}

JsonNode JsonDocument::root() const { return JsonNode(m_tree.get()); }

}
