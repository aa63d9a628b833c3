// libFuzzer target for the PNG and JPG decoders: any bytes must give a bitmap or an error, and a
// bitmap that comes out must survive a PNG round trip unchanged.
#include "engine/media/ImageCodec.h"

#include <cstddef>
#include <cstdint>

// The real cap lets a few bytes ask for 256 MB of pixels; a lower one keeps runs fast and
// still takes every path, the cap refusal included.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::image::set_max_pixels(1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    engine::Result<engine::Bitmap> decoded = engine::image::decode({ data, size });
    if (!decoded)
        return 0;
    const engine::Bitmap& bitmap = decoded.value();
    if (bitmap.empty() || bitmap.rgba.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4)
        __builtin_trap();
    if (bitmap.rgba.size() <= 64 * 1024) {
        engine::Result<engine::Bytes> png = engine::image::encode_png(bitmap);
        if (!png)
            __builtin_trap();
        engine::Result<engine::Bitmap> again = engine::image::decode(png.value());
        if (!again || again->width != bitmap.width || again->height != bitmap.height || again->rgba != bitmap.rgba)
            __builtin_trap();
    }
    return 0;
}
