#include "app/network/StoredPictures.h"

#include "app/network/zb_WebRequest.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/storage/DataFolder.h"

namespace guida::stored_pictures {

engine::Result<std::string> checked_join(const engine::DataFolder& data, std::string_view base, std::string_view piece)
{
    auto joined = data.join(base, piece);
    if (!joined)
        return joined;
    if (auto resolved = data.resolve(joined.value()); !resolved)
        return engine::Error { resolved.error() };
    return joined;
}

engine::PicturePtr load(const engine::DataFolder& data, const std::string& path)
{
    auto bytes = data.read_bytes(path);
    std::string failure;
    if (bytes) {
        auto bitmap = engine::image::decode(bytes.value());
        if (bitmap)
            return zb_WebRequest::SpriteFromTexture2D(std::move(bitmap).value(), path);
        failure = bitmap.error();
    } else {
        failure = bytes.error();
    }
    (void)data.remove_file(path);
    engine::log::info("<color=orange>FILE LOCALE NON LEGGIBILE, RIMOSSO:</color> " + path + " (" + failure + ")");
    return nullptr;
}

void write(const engine::DataFolder& data, const std::string& path, const engine::Result<engine::Bytes>& bytes)
{
    if (!bytes) {
        engine::log::error("impossibile codificare " + path + ": " + bytes.error());
        return;
    }
    if (auto written = data.write_atomic(path, bytes.value()); !written)
        engine::log::error("impossibile salvare " + path + ": " + written.error());
}

void write_as_named(const engine::DataFolder& data, const std::string& path, const std::string& filename, const engine::Picture& picture)
{
    if (engine::text::contains(filename, ".png"))
        write(data, path, engine::image::encode_png(picture.bitmap()));
    else if (engine::text::contains(filename, ".jpg"))
        write(data, path, engine::image::encode_jpg(picture.bitmap(), 75));
}

}
