// libFuzzer target for guida-server's --fault specs: any text parses or is refused with a
// message, and a rule that parses describes itself in a text that parses to the same rule.
#include "server/FaultRule.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view spec(reinterpret_cast<const char*>(data), size);
    auto rule = guida::FaultRule::parse(spec);
    if (!rule) {
        if (rule.error().empty())
            std::abort();
        return 0;
    }
    std::string described = rule->describe();
    auto again = guida::FaultRule::parse(described);
    if (!again || again->describe() != described)
        std::abort();
    (void)rule->matches("/APP/manager.php", "GET_STRUTTURA");
    (void)rule->matches(spec, spec);
    return 0;
}
