// A cheap view of one node of a JsonDocument, or a "missing" node: reading a key that is
// absent, or reading by key or position from something that has no such member, gives a
// missing node instead of failing, so readers of server documents can chain lookups.
// No call throws, whatever kind the node is. Valid while its document lives.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonNode {
public:
    JsonNode() = default; // missing
    explicit JsonNode(const nlohmann::ordered_json* node) : m_node(node) { }

    // ---- Kind
    bool missing() const { return m_node == nullptr; }
    bool is_null() const;
    bool is_object() const;
    bool is_array() const;
    bool is_string() const;
    bool is_number() const;
    bool is_bool() const;

    // ---- Access
    // The member's value; missing when this is not an object or has no such key.
    JsonNode operator[](std::string_view key) const;
    // Element i of an array, or the value of the i-th member of an object in document order;
    // missing when out of range or for any other kind.
    JsonNode at(std::size_t i) const;
    // Elements of an array or members of an object; 0 for anything else.
    std::size_t size() const;
    // Key of the i-th member of an object; "" when out of range or not an object.
    std::string key_at(std::size_t i) const;

    // ---- Values
    // The node read as a value: a string gives itself; a number its shortest decimal text
    // (7 -> "7", 2.5 -> "2.5", 1e-7 -> "1e-07"); a bool "true" or "false"; missing, null,
    // object and array give "".
    std::string as_value() const;
    // As as_value, but missing, null, object and array give nullopt.
    std::optional<std::string> as_text() const;
    // An array as the as_value of each element; anything else gives an empty list.
    std::vector<std::string> as_value_list() const;

    // Compact JSON text of the node ("" when missing). Member order is kept.
    std::string dump() const;

    // The underlying node, or nullptr when missing.
    const nlohmann::ordered_json* raw() const { return m_node; }

private:
    const nlohmann::ordered_json* m_node { nullptr };
};

}
