#include "app/network/StoredPictures.h"

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/storage/DataFolder.h"

#include <fstream>
#include <iterator>

namespace guida::stored_pictures {

namespace {

// Decodes the stored file again. It holds the checked file system path, not the data folder,
// so a picture may outlive the folder object that made it.
engine::Picture::Decoder file_decoder(std::filesystem::path file)
{
    return [file = std::move(file)](engine::DecodeTarget target) -> engine::Result<engine::Bitmap> {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return engine::Error { "cannot read " + file.string() };
        engine::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return engine::image::decode(bytes, target);
    };
}

void attach_file(const engine::DataFolder& data, const std::string& path, engine::Picture& picture)
{
    if (auto file = data.resolve(path))
        picture.set_reload(file_decoder(std::move(file).value()));
}

}

engine::Result<std::string> checked_join(const engine::DataFolder& data, std::string_view base, std::string_view piece)
{
    auto joined = data.join(base, piece);
    if (!joined)
        return joined;
    if (auto resolved = data.resolve(joined.value()); !resolved)
        return engine::Error { resolved.error() };
    return joined;
}

void log_refused(const std::string& why)
{
    engine::log::error("<color=red>PERCORSO RIFIUTATO</color> (" + why + ")");
}

engine::PicturePtr load(const engine::DataFolder& data, const std::string& path, engine::DecodeTarget target)
{
    auto bytes = data.read_bytes(path);
    std::string failure;
    if (bytes) {
        auto info = engine::image::probe(bytes.value());
        auto bitmap = info ? engine::image::decode(bytes.value(), target) : engine::Result<engine::Bitmap>(engine::Error { info.error() });
        if (bitmap) {
            auto picture = engine::Picture::from_decoded(info->width, info->height, std::move(bitmap).value(), target, {}, path);
            attach_file(data, path, *picture);
            return picture;
        }
        failure = bitmap.error();
    } else {
        failure = bytes.error();
    }
    (void)data.remove_file(path);
    engine::log::info("<color=orange>FILE LOCALE NON LEGGIBILE, RIMOSSO:</color> " + path + " (" + failure + ")");
    return nullptr;
}

engine::Result<engine::PicturePtr> from_answer(std::span<const std::uint8_t> bytes, engine::DecodeTarget target, std::string source)
{
    auto info = engine::image::probe(bytes);
    if (!info)
        return engine::Error { info.error() };
    auto bitmap = engine::image::decode(bytes, target);
    if (!bitmap)
        return engine::Error { bitmap.error() };
    auto picture = engine::Picture::from_decoded(info->width, info->height, std::move(bitmap).value(), target, {}, std::move(source));
    picture->set_encoded(std::make_shared<const engine::Bytes>(bytes.begin(), bytes.end()));
    return picture;
}

engine::Result<engine::Bytes> stored_form(std::span<const std::uint8_t> bytes, engine::ImageFormat format)
{
    auto info = engine::image::probe(bytes);
    if (info && info->format == format)
        return engine::Bytes(bytes.begin(), bytes.end());
    return engine::image::transcode(bytes, format, 75);
}

engine::Result<void> store_bytes(const engine::DataFolder& data, const std::string& path, const std::string& filename,
    std::span<const std::uint8_t> bytes)
{
    const bool png = engine::text::contains(filename, ".png");
    if (!png && !engine::text::contains(filename, ".jpg"))
        return engine::Error { "not a stored format: " + filename };
    auto encoded = stored_form(bytes, png ? engine::ImageFormat::Png : engine::ImageFormat::Jpg);
    if (!encoded)
        return engine::Error { encoded.error() };
    return data.write_atomic(path, encoded.value());
}

void store(const engine::DataFolder& data, const std::string& path, engine::ImageFormat format, engine::Picture& picture)
{
    engine::Result<engine::Bytes> encoded = engine::Error { "no bytes" };
    if (const auto& bytes = picture.encoded()) {
        encoded = stored_form(*bytes, format);
    } else if (picture.decoded_width() == int(picture.width()) && picture.decoded_height() == int(picture.height())) {
        encoded = format == engine::ImageFormat::Png ? engine::image::encode_png(picture.bitmap())
                                                     : engine::image::encode_jpg(picture.bitmap(), 75);
    } else {
        encoded = engine::Error { "only reduced pixels, no bytes to store" };
    }
    if (!encoded) {
        engine::log::error("impossibile codificare " + path + ": " + encoded.error());
        return;
    }
    if (auto written = data.write_atomic(path, encoded.value()); !written) {
        engine::log::error("impossibile salvare " + path + ": " + written.error());
        return;
    }
    picture.drop_encoded();
    attach_file(data, path, picture);
}

void store_as_named(const engine::DataFolder& data, const std::string& path, const std::string& filename, engine::Picture& picture)
{
    if (engine::text::contains(filename, ".png"))
        store(data, path, engine::ImageFormat::Png, picture);
    else if (engine::text::contains(filename, ".jpg"))
        store(data, path, engine::ImageFormat::Jpg, picture);
}

}
