/*
 * Pins down how JSON text is parsed, read and written back. Nearly all tests go through one helper
 * that turns text into a document, then walk nodes from its root by key or by position; error
 * cases call the parser directly and look at the result it returns. The rule running through the
 * tests is that reading never fails: a wrong key, index or kind gives a missing node or an empty
 * value, so lookups can be chained without checks. A document has to stay alive while its nodes
 * are read, though it may be moved.
 */
#include "engine/json/Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine;

namespace {

// Reports a parse failure with the text and the error. It uses ADD_FAILURE because the ASSERT
// macros need a function that returns void.
JsonDocument parsed(std::string_view text)
{
    auto document = JsonDocument::parse(text);
    if (!document)
        ADD_FAILURE() << text << ": " << document.error();
    // The cast makes value() act on an rvalue, so the document can be moved out of the result.
    return std::move(document).value();
}

}

TEST(Json, ObjectsKeepDocumentOrder)
{
    // The keys are out of alphabetical order at both levels, so a tree that sorted its members
    // would fail here.
    auto document = parsed(R"({"zeta": 1, "alpha": 2, "mid": {"b": 1, "a": 2}})");
    auto root = document.root();
    // An ASSERT, because the positions below mean nothing if the count is wrong.
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root.key_at(0), "zeta");
    EXPECT_EQ(root.key_at(1), "alpha");
    EXPECT_EQ(root.key_at(2), "mid");
    EXPECT_EQ(root.at(1).as_value(), "2");
    EXPECT_EQ(root.dump(), R"({"zeta":1,"alpha":2,"mid":{"b":1,"a":2}})");
}

TEST(Json, AccessByKeyAndPosition)
{
    auto document = parsed(R"({"schede": [{"id": 7, "nome": "Duomo"}, {"id": 8}], "titolo": "Guida"})");
    auto root = document.root();
    EXPECT_TRUE(root.is_object());
    EXPECT_EQ(root["titolo"].as_value(), "Guida");
    EXPECT_EQ(root.at(1).as_value(), "Guida");          // second member, by position
    auto schede = root["schede"];
    ASSERT_TRUE(schede.is_array());
    ASSERT_EQ(schede.size(), 2u);
    EXPECT_EQ(schede.at(0)["nome"].as_value(), "Duomo");
    EXPECT_EQ(schede.at(0).at(1).as_value(), "Duomo");
    EXPECT_EQ(schede.at(1)["id"].as_value(), "8");
    // Positions work on objects and arrays alike: member 0 of the root is the array, its element 0
    // is the first object, and that object's member 0 is the id, 7.
    EXPECT_EQ(root.at(0).at(0).at(0).as_value(), "7");
    EXPECT_EQ(schede.key_at(0), "");                    // arrays have no keys
    // The root has two members, at 0 and 1, so 2 is the first position past the end and gives an
    // empty key.
    EXPECT_EQ(root.key_at(2), "");
}

TEST(Json, MissingReadsAsMissingAllTheWayDown)
{
    auto document = parsed(R"({"a": [1, 2], "s": "text", "n": null, "o": {}})");
    auto root = document.root();
    // Each expression reaches a missing node by another route. The root has four members, so at(4)
    // is just past the end, and -1 cast to size_t is the largest index there is, which would wrap
    // to 0 in a bounds check that adds one.
    const JsonNode missing_nodes[] = {
        root["none"],
        root["none"]["deeper"].at(3),
        root["a"].at(2),                 // past the end
        root["a"]["0"],                  // arrays have no keys
        root["s"]["x"],                  // plain values have no members
        root["s"].at(0),
        root["n"]["x"],
        root["n"].at(0),
        root["o"].at(0),
        root.at(4),
        root.at(static_cast<std::size_t>(-1)),
        JsonNode(),
    };
    for (const auto& node : missing_nodes) {
        EXPECT_TRUE(node.missing());
        // Missing and null are different states: a missing node answers false to is_null, while
        // the member "n", present with the value null, is checked the other way round after the
        // loop.
        EXPECT_FALSE(node.is_null());
        EXPECT_FALSE(node.is_object());
        EXPECT_FALSE(node.is_array());
        EXPECT_FALSE(node.is_string());
        EXPECT_EQ(node.size(), 0u);
        EXPECT_EQ(node.as_value(), "");
        // as_value folds "nothing here" into an empty string; as_text keeps it apart as nullopt.
        EXPECT_EQ(node.as_text(), std::nullopt);
        EXPECT_TRUE(node.as_value_list().empty());
        EXPECT_EQ(node.dump(), "");
    }
    EXPECT_FALSE(root["n"].missing());
    EXPECT_TRUE(root["n"].is_null());
}

TEST(Json, ValueAndTextOfEveryKind)
{
    struct Case {
        std::string_view json;
        std::string value;
        std::optional<std::string> text;
    };
    // Numbers are written from their parsed value, not from their spelling: 7.0 becomes "7", 1e2
    // becomes "100" and 1e-7 gains a two-digit exponent. The largest unsigned and the smallest
    // signed 64-bit integers must keep every digit, which a detour through double would lose. An
    // empty string and null both have the value "", and only the text column tells them apart.
    const Case cases[] = {
        { R"("ciao")", "ciao", "ciao" },
        { R"("")", "", "" },
        { R"("città \u00e8 \"qui\"\n")", "città è \"qui\"\n", "città è \"qui\"\n" },
        { "7", "7", "7" },
        { "-3", "-3", "-3" },
        { "0", "0", "0" },
        { "2.5", "2.5", "2.5" },
        { "7.0", "7", "7" },
        { "1e2", "100", "100" },
        { "-0.0", "-0", "-0" },
        { "0.1", "0.1", "0.1" },
        { "45.4642035", "45.4642035", "45.4642035" },
        { "1e-7", "1e-07", "1e-07" },
        { "18446744073709551615", "18446744073709551615", "18446744073709551615" },
        { "-9223372036854775808", "-9223372036854775808", "-9223372036854775808" },
        { "true", "true", "true" },
        { "false", "false", "false" },
        { "null", "", std::nullopt },
        { "{}", "", std::nullopt },
        { R"({"a": 1})", "", std::nullopt },
        { "[]", "", std::nullopt },
        { "[1]", "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto document = parsed(c.json);
        EXPECT_EQ(document.root().as_value(), c.value) << c.json;
        EXPECT_EQ(document.root().as_text(), c.text) << c.json;
    }
}

TEST(Json, KindQueries)
{
    auto document = parsed(R"([null, {}, [], "s", 1, 1.5, true])");
    auto root = document.root();
    struct Kind {
        bool null, object, array, string, number, boolean;
    };
    // One row for each element of the array above, in the same order. Integers and fractions both
    // count as numbers, and exactly one flag is set in each row.
    const Kind expected[] = {
        { true, false, false, false, false, false },
        { false, true, false, false, false, false },
        { false, false, true, false, false, false },
        { false, false, false, true, false, false },
        { false, false, false, false, true, false },
        { false, false, false, false, true, false },
        { false, false, false, false, false, true },
    };
    // Keeps the table and the JSON the same length, so expected[i] stays in range in the loop.
    ASSERT_EQ(root.size(), std::size(expected));
    for (std::size_t i = 0; i < root.size(); ++i) {
        auto node = root.at(i);
        SCOPED_TRACE(node.dump());
        EXPECT_FALSE(node.missing());
        EXPECT_EQ(node.is_null(), expected[i].null);
        EXPECT_EQ(node.is_object(), expected[i].object);
        EXPECT_EQ(node.is_array(), expected[i].array);
        EXPECT_EQ(node.is_string(), expected[i].string);
        EXPECT_EQ(node.is_number(), expected[i].number);
        EXPECT_EQ(node.is_bool(), expected[i].boolean);
    }
}

TEST(Json, ValueList)
{
    auto document = parsed(R"({"list": ["a", 1, 2.5, true, null, {"x": 1}, [2]], "one": "a", "obj": {"k": "v"}})");
    auto root = document.root();
    // Elements that have no plain value still take a slot as "", so seven elements give seven
    // strings and positions match the array.
    EXPECT_EQ(root["list"].as_value_list(), (std::vector<std::string> { "a", "1", "2.5", "true", "", "", "" }));
    // A single string is not treated as a list of one; anything but an array gives an empty list.
    EXPECT_TRUE(root["one"].as_value_list().empty());
    EXPECT_TRUE(root["obj"].as_value_list().empty());
    EXPECT_TRUE(parsed("[]").root().as_value_list().empty());
}

TEST(Json, NoCallThrowsWhateverTheKind)
{
    auto document = parsed(R"([null, {"a": 1}, [1], "s", -1, 18446744073709551615, 1.5, false])");
    // Adds the two nodes the loop below can't supply: a missing one and the root array itself.
    std::vector<JsonNode> nodes { JsonNode(), document.root() };
    for (std::size_t i = 0; i < document.root().size(); ++i)
        nodes.push_back(document.root().at(i));
    for (const auto& node : nodes) {
        EXPECT_NO_THROW({
            (void)node["a"];
            (void)node[""];
            (void)node.at(0);
            (void)node.at(100);
            (void)node.size();
            (void)node.key_at(0);
            (void)node.key_at(100);
            (void)node.as_value();
            (void)node.as_text();
            (void)node.as_value_list();
            (void)node.dump();
            (void)node.is_null();
            (void)node.is_bool();
        });
    }
}

TEST(Json, DumpIsCompact)
{
    struct Case {
        std::string_view json, compact;
    };
    const Case cases[] = {
        { "{ \"b\" : [ 1 , 2 ],\n  \"a\" : { } }", R"({"b":[1,2],"a":{}})" },
        { " [ ] ", "[]" },
        { R"("città\n\"x\"")", R"("città\n\"x\"")" },
        { R"("\u00e8")", "\"è\"" },
        { "2.5", "2.5" },
        { "7.0", "7.0" },
        { "null", "null" },
        { "\xEF\xBB\xBF{\"a\":true}", R"({"a":true})" },   // a byte order mark is skipped
        { R"({"a":1,"b":2,"a":{"c":[3]}})", R"({"a":{"c":[3]},"b":2})" }, // a repeated key: its first place, its last value
        { R"([{"x":[],"y":{}},[[{}]],"",0,-1,18446744073709551615,true,false,null])",
            R"([{"x":[],"y":{}},[[{}]],"",0,-1,18446744073709551615,true,false,null])" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.json).root().dump(), c.compact) << c.json;

    // Dumping an inner node writes that subtree alone, without its key or its parents.
    auto document = parsed(R"({"a": {"b": [1, {"c": "d"}]}})");
    EXPECT_EQ(document.root()["a"]["b"].dump(), R"([1,{"c":"d"}])");
}

// The tree is the library's own reading of the text, member for member, for objects of many
// members whose values are large (the structure document's shape).
TEST(Json, ATreeIsTheLibrarysOwnReading)
{
    // Forty members are written but the names wrap at 37, so k = 37, 38 and 39 repeat k0, k1 and
    // k2, leaving 37 distinct keys.
    std::string text = "{";
    for (int k = 0; k < 40; ++k) {
        text += (k ? ",\"k" : "\"k") + std::to_string(k % 37) + "\":[";
        for (int i = 0; i < 30; ++i)
            text += (i ? "," : "") + std::string(R"({"tipo":"scheda","n":)") + std::to_string(i * k) + R"(,"t":["a","b"],"m":null,"f":2.5})";
        text += "]";
    }
    text += "}";
    auto ours = parsed(text);
    // The ordered variant is needed for the comparison, since the library's default object type
    // sorts its keys.
    auto theirs = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(ours.root().dump(), theirs.dump());
    EXPECT_EQ(ours.root().size(), 37u);
    EXPECT_EQ(ours.root().key_at(0), "k0");
    // k3 is written once, at k = 3, so element 29 holds 29 * 3 = 87.
    EXPECT_EQ(ours.root()["k3"].at(29)["n"].as_value(), "87");
    // The first k0 holds 0 for every n, so 37 can come only from the repeated one.
    EXPECT_EQ(ours.root()["k0"].at(1)["n"].as_value(), "37") << "k0 again at k = 37: its first place, its last value";
}

TEST(Json, ParseErrorsAreResults)
{
    // Declared before the table because the table holds a view of it. The brackets are never
    // closed, so the text is invalid at any depth limit, and it has to come back as an error
    // without exhausting the stack.
    const std::string deep(100000, '[');
    const std::string_view bad[] = {
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\" 1}",
        "nul",
        "{} x",
        "{'a': 1}",
        "\"\xFF\"",          // not UTF-8
        "1e400",             // out of range for a double
        "<html><body>500</body></html>",
        deep,
    };
    for (auto text : bad) {
        auto document = JsonDocument::parse(text);
        // Cuts the message to 40 characters, which matters for the text of 100000 brackets.
        EXPECT_FALSE(document.ok()) << text.substr(0, 40);
        EXPECT_TRUE(document.error().starts_with("JSON: ")) << document.error();
    }

    // The value of "b" is absent on the third line of the text. The message must give that line
    // and must not carry the library's own exception tag.
    auto error = JsonDocument::parse("{\n  \"a\": 1,\n  \"b\": ,\n}").error();
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;

    // Nesting up to the limit is fine, brackets inside strings do not count.
    std::string nested = std::string(JsonDocument::max_depth, '[') + std::string(JsonDocument::max_depth, ']');
    // The limit is inclusive: max_depth nested arrays parse, and one more pair around them is
    // refused. The last text is only one array deep, and its escaped quote must not be taken for
    // the end of the string.
    EXPECT_TRUE(JsonDocument::parse(nested).ok());
    EXPECT_FALSE(JsonDocument::parse("[" + nested + "]").ok());
    EXPECT_TRUE(JsonDocument::parse("[\"" + std::string(5000, '[') + "\\\"\"]").ok());
}

TEST(Json, NodesOutliveAMoveOfTheirDocument)
{
    auto document = parsed(R"({"a": "b"})");
    auto node = document.root()["a"];
    // The node was taken before the move, so the data it refers to must stay in place when the
    // document changes hands.
    JsonDocument moved = std::move(document);
    EXPECT_EQ(node.as_value(), "b");
    EXPECT_EQ(moved.root()["a"].as_value(), "b");
}
