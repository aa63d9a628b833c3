/*
 * Answers questions about one tree node through a pointer that may be null. The lookups test the
 * kind first, because the library's get_ref throws on a mismatch, and turn a wrong kind into an
 * empty result. They hand out new views into the same tree, while as_text and as_value_list build
 * on as_value.
 */
#include "engine/json/JsonNode.h"

#include <nlohmann/json.hpp>

#include "engine/core/NumberText.h"

namespace engine {

namespace {

using Tree = nlohmann::ordered_json;

std::string number_text(double value) { return shortest_number_text(value); }

}

// The pointer is tested first, so a missing node answers false here too: missing and JSON null are
// different states.
bool JsonNode::is_null() const { return m_node && m_node->is_null(); }
bool JsonNode::is_object() const { return m_node && m_node->is_object(); }
bool JsonNode::is_array() const { return m_node && m_node->is_array(); }
bool JsonNode::is_string() const { return m_node && m_node->is_string(); }
bool JsonNode::is_number() const { return m_node && m_node->is_number(); }
bool JsonNode::is_bool() const { return m_node && m_node->is_boolean(); }

JsonNode JsonNode::operator[](std::string_view key) const
{
    if (!is_object())
        return {};
    // ordered_json keeps its members in a vector, so this is a linear scan; walking all members is
    // cheaper by position.
    for (const auto& member : m_node->get_ref<const Tree::object_t&>()) {
        if (member.first == key)
            return JsonNode(&member.second);
    }
    return {};
}

JsonNode JsonNode::at(std::size_t i) const
{
    if (is_array()) {
        const auto& elements = m_node->get_ref<const Tree::array_t&>();
        return i < elements.size() ? JsonNode(&elements[i]) : JsonNode();
    }
    if (is_object()) {
        // ordered_map keeps members in document order; its operator[] takes keys, so a
        // position goes through the iterator.
        const auto& members = m_node->get_ref<const Tree::object_t&>();
        return i < members.size() ? JsonNode(&members.begin()[i].second) : JsonNode();
    }
    return {};
}

std::size_t JsonNode::size() const
{
    // The library's own size() is 1 for a string, number or bool, hence the kind test.
    return is_array() || is_object() ? m_node->size() : 0;
}

std::string JsonNode::key_at(std::size_t i) const
{
    if (!is_object())
        return {};
    const auto& members = m_node->get_ref<const Tree::object_t&>();
    return i < members.size() ? members.begin()[i].first : std::string();
}

std::string JsonNode::as_value() const
{
    if (!m_node)
        return {};
    // The parser stores 7 as unsigned and -7 as signed; separate cases keep the full 64-bit range
    // of both.
    switch (m_node->type()) {
    case Tree::value_t::string: return m_node->get_ref<const Tree::string_t&>();
    case Tree::value_t::boolean: return m_node->get<bool>() ? "true" : "false";
    case Tree::value_t::number_integer: return std::to_string(m_node->get<Tree::number_integer_t>());
    case Tree::value_t::number_unsigned: return std::to_string(m_node->get<Tree::number_unsigned_t>());
    case Tree::value_t::number_float: return number_text(m_node->get<Tree::number_float_t>());
    default: return {};
    }
}

std::optional<std::string> JsonNode::as_text() const
{
    if (is_string() || is_number() || is_bool())
        return as_value();
    return std::nullopt;
}

std::vector<std::string> JsonNode::as_value_list() const
{
    std::vector<std::string> values;
    if (!is_array())
        return values;
    values.reserve(size());
    // Elements without a text form keep their place: [1, null, "a"] gives "1", "", "a".
    for (std::size_t i = 0; i < size(); ++i)
        values.push_back(at(i).as_value());
    return values;
}

std::string JsonNode::dump() const
{
    if (!m_node)
        return {};
    // Invalid UTF-8 in a string becomes U+FFFD; the library's default handler would throw.
    return m_node->dump(-1, ' ', false, Tree::error_handler_t::replace);
}

}
