#include "engine/ui/LineBreaker.h"

#include <linebreak.h>

#include <mutex>
#include <string>

namespace engine {

std::vector<LineBreaker::Break> LineBreaker::breaks(std::string_view utf8, std::string_view language)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { init_linebreak(); });
    std::vector<Break> out(utf8.size(), Break::No);
    if (utf8.empty())
        return out;
    std::vector<char> raw(utf8.size());
    const std::string lang(language);
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(utf8.data()), utf8.size(), lang.empty() ? nullptr : lang.c_str(), raw.data());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        switch (raw[i]) {
        case LINEBREAK_MUSTBREAK: out[i] = Break::Must; break;
        case LINEBREAK_ALLOWBREAK: out[i] = Break::Allow; break;
        case LINEBREAK_INSIDEACHAR: out[i] = Break::InsideChar; break;
        default: out[i] = Break::No; break;
        }
    }
    return out;
}

}
