// libFuzzer target: any bytes as a label's text (broken UTF-8 included), at any width, height
// and number of lines, lay out in finite time; every line lies inside the text, and a layout
// that says it fits keeps within the width and the lines allowed. The first four bytes choose
// the box and the language.
#include "engine/ui/Hyphenator.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/TextMetrics.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// The dictionaries are read before the first input: read on a thread of their own, they would
// be allocating while the fuzzer counts an input's allocations and checks it for leaks.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const char* language : { "it", "en", "de" })
        engine::Hyphenator::for_language(language).available();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    static const char* const languages[] = { "", "it", "en", "de" };
    engine::TextFitting f;
    f.max_size = 20;
    f.min_size = 8 + float(data[0] % 12);
    f.width = float(data[1]) * 2;
    f.height = float(data[2] % 8) * 20;
    f.max_lines = data[3] % 4;
    f.wrap = (data[3] & 0x10) == 0;
    f.language = languages[(data[3] >> 5) % 4];
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    engine::EstimatedTextMetrics metrics;
    const engine::TextLayout l = engine::TextLayout::fit(text, f, metrics);
    for (const auto& line : l.lines) {
        if (line.begin > line.end || line.end > text.size())
            std::abort();
        if (l.fits && f.width > 0 && line.width > f.width + 0.5f)
            std::abort();
    }
    if (l.fits && f.max_lines > 0 && l.lines.size() > std::size_t(f.max_lines))
        std::abort();
    return 0;
}
