#include "engine/ui/LineBreaker.h"

#include <linebreak.h>
#include <linebreakdef.h>
#include <utf8proc.h>

#include <algorithm>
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
    // libunibreak asserts on malformed UTF-8, and texts come from the server: every byte that
    // starts no valid code point is read as "?", which keeps the byte positions. So is U+FFFF,
    // which this libunibreak takes for the end of the text (and asserts, finding more).
    std::string checked;
    std::string_view text = utf8;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(bytes + i, utf8proc_ssize_t(utf8.size() - i), &cp);
        if (n > 0 && cp != EOS) {
            i += std::size_t(n);
            continue;
        }
        if (checked.empty())
            checked.assign(utf8);
        for (auto k = std::max<utf8proc_ssize_t>(n, 1); k > 0; --k)
            checked[i++] = '?';
    }
    if (!checked.empty())
        text = checked;
    std::vector<char> raw(text.size());
    const std::string lang(language);
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data()), text.size(), lang.empty() ? nullptr : lang.c_str(), raw.data());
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
