// libFuzzer target: parsing any bytes and reading every node of what parses never throws or
// crashes, and the compact write-back parses again to the same text.
#include "engine/json/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Visits nodes without recursion, so a deep document cannot exhaust the stack here.
void read_everything(engine::JsonNode root)
{
    std::vector<engine::JsonNode> pending { root };
    std::size_t visited = 0;
    while (!pending.empty() && visited++ < 100000) {
        auto node = pending.back();
        pending.pop_back();
        (void)node.is_null();
        (void)node.is_bool();
        (void)node.is_number();
        (void)node.is_string();
        auto text = node.as_text();
        auto value = node.as_value();
        if (text && *text != value)
            std::abort();
        if (!text && !value.empty())
            std::abort();
        (void)node.as_value_list();
        (void)node["id"];
        (void)node[node.key_at(0)];
        (void)node.at(node.size());
        if (!node.at(node.size()).missing())
            std::abort();
        for (std::size_t i = 0; i < node.size(); ++i) {
            auto child = node.at(i);
            if (child.missing())
                std::abort();
            if (node.is_object() && node[node.key_at(i)].missing())
                std::abort();
            pending.push_back(child);
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = engine::JsonDocument::parse(text);
    if (!document) {
        if (document.error().empty())
            std::abort();
        return 0;
    }
    auto root = document->root();
    if (root.missing())
        std::abort();
    read_everything(root);

    auto compact = root.dump();
    auto again = engine::JsonDocument::parse(compact);
    if (!again || again->root().dump() != compact)
        std::abort();
    return 0;
}
