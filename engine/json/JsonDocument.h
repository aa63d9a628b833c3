// A parsed JSON document of the content service (or a saved copy of one). It owns the tree;
// readers walk it through JsonNode views. Objects keep the document's member order.
#pragma once

#include "engine/core/Result.h"
#include "engine/json/JsonNode.h"

#include <memory>
#include <string_view>

namespace engine {

class JsonDocument {
public:
    // Never throws. The error text names the line and column where parsing stopped, or says
    // that the nesting is deeper than max_depth.
    static Result<JsonDocument> parse(std::string_view text);

    static constexpr int max_depth = 512;

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    // Valid while this document lives; moving the document keeps its nodes where they are.
    JsonNode root() const;

private:
    JsonDocument();
    std::unique_ptr<nlohmann::ordered_json> m_tree;
};

}
