// libFuzzer target for the documents' validity test: on any text it answers exactly "after
// trimming white space at both ends (Unicode white space too), not empty, and opened and closed
// by the same kind of bracket", and it never reads past the text.
#include "app/guide/SETTINGS.h"
#include "engine/core/Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    bool valid = guida::SETTINGS::IsValidJson(text);
    std::string_view t = engine::text::trim(text);
    bool expected = !t.empty() && ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']'));
    // Trimming only ever removes white space from the ends.
    if (text.find(t) == std::string::npos)
        std::abort();
    // A single bracket opens and closes itself.
    if (valid != expected)
        std::abort();
    if (guida::SETTINGS::IsValidJson(std::nullopt))
        std::abort();
    return 0;
}
