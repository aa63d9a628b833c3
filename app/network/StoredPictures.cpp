/*
 * Turns stored files and downloaded bytes into pictures, and pictures back into stored files. A
 * stored file is loaded by its header alone, with a decoder attached that reads the pixels later;
 * a download is decoded from memory and keeps its encoded bytes until store() has written them.
 * Decoding ahead and storing go to the engine threads when the platform has a frame loop, and
 * otherwise run at once in the caller. A stored file that fails to decode is removed, fetched
 * through the picture pipeline, checked and stored again.
 */
#include "app/network/StoredPictures.h"

#include "app/network/PicturePipeline.h"
#include "app/guide/AppPlatform.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/media/PictureBudget.h"
#include "engine/storage/DataFolder.h"

namespace guida::stored_pictures {

namespace {

// Decodes the stored file again, on an engine thread. It holds the checked file system path, not
// the data folder, so a picture may outlive the folder object that made it.
engine::Picture::Decoder file_decoder(std::filesystem::path file)
{
    return [file = std::move(file)](engine::DecodeTarget target) { return engine::image::decode_file(file, target); };
}

// Null when the platform has no loop; callers then do the same work in place.
engine::BackgroundWork* background_work()
{
    auto* loop = platform().loop;
    return loop ? &engine::BackgroundWork::of(*loop) : nullptr;
}

void log_removed(const std::string& path, const std::string& why)
{
    engine::log::info("<color=orange>FILE LOCALE NON LEGGIBILE, RIMOSSO:</color> " + path + " (" + why + ")");
}

void attach_file(const engine::DataFolder& data, const std::string& path, engine::ImageFormat format, engine::Picture& picture,
    std::string remote);

// A stored file that failed when it was decoded has gone; it is fetched and, once its bytes
// decode, stored again. The picture then decodes the new file when it is next shown.
void fetch_again(const engine::DataFolder& data, const std::string& path, engine::ImageFormat format, const std::string& remote,
    engine::Picture& picture)
{
    auto* pictures = platform().pictures;
    // The last slash splits the path into the two parts a PictureFetch wants: "icons/7|a.png"
    // gives the folder "icons/", slash included, and the name "7|a.png".
    const auto slash = path.rfind('/');
    if (remote.empty() || !pictures || slash == std::string::npos)
        return;
    // Weak, so that a pending download doesn't keep alive a picture nobody shows any more.
    std::weak_ptr<engine::Picture> weak = picture.weak_from_this();
    const engine::DataFolder* folder = &data;
    PictureFetch again { remote, path.substr(0, slash + 1), path.substr(slash + 1) };
    pictures->prefetch({ again }, PicturePriority::Normal, [weak, folder, path, format](const PictureFetch&, const DownloadedBytes& got) {
        if (!got.ok || weak.expired())
            return;
        // The pipeline drops the answer after this handler, so the bytes are copied into a shared
        // buffer that the decode and the picture can both hold.
        auto bytes = std::make_shared<const engine::Bytes>(got.bytes.begin(), got.bytes.end());
        // Any size reads the whole file, so the smallest checks it at the least cost.
        auto checked = decode_later(bytes, { 1, 1, 0 });
        std::function<void()> then = [weak, folder, path, format, checked] {
            auto picture = weak.lock();
            if (!picture || !checked->ok)
                return;
            // store() takes its data from the picture, so the received bytes must be set before it
            // is called.
            picture->set_encoded(checked->bytes);
            store(*folder, path, format, *picture);
        };
        if (auto* work = background_work())
            work->post({}, std::move(then));
        else
            then();
    });
}

void attach_file(const engine::DataFolder& data, const std::string& path, engine::ImageFormat format, engine::Picture& picture,
    std::string remote)
{
    auto file = data.resolve(path);
    if (!file)
        return;
    picture.set_reload(file_decoder(std::move(file).value()));
    const engine::DataFolder* folder = &data;
    // The file is removed before fetch_again() because prefetch() skips a picture whose stored
    // file exists: in the other order nothing would be requested.
    picture.set_on_unreadable([folder, path, format, remote = std::move(remote)](engine::Picture& shown, const std::string& why) {
        (void)folder->remove_file(path);
        log_removed(path, why);
        fetch_again(*folder, path, format, remote, shown);
    });
}

// Needs bytes and target set beforehand. The probe supplies the picture's own width and height,
// which the bitmap may not have when the target reduces it. ok is set last, so a failure at either
// step leaves it false with the reason in error.
void decode_into(DecodedAnswer& answer)
{
    auto info = engine::image::probe(*answer.bytes);
    if (!info) {
        answer.error = info.error();
        return;
    }
    auto bitmap = engine::image::decode(*answer.bytes, answer.target);
    if (!bitmap) {
        answer.error = bitmap.error();
        return;
    }
    answer.info = info.value();
    answer.pixels = std::move(bitmap).value();
    answer.ok = true;
}

}

// The resolved path serves only as a check; what comes back is the joined path, still relative to
// the data folder as the other functions here expect it.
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

engine::Result<engine::ImageInfo> read_header(const engine::DataFolder& data, const std::string& path)
{
    auto file = data.resolve(path);
    return file ? engine::image::probe_file(file.value()) : engine::Result<engine::ImageInfo>(engine::Error { file.error() });
}

engine::PicturePtr load(const engine::DataFolder& data, const std::string& path, engine::DecodeTarget target, std::string remote)
{
    return load_with_header(data, path, read_header(data, path), target, std::move(remote));
}

// Returns null when the header is an error, after removing the file, so callers must test the
// result.
engine::PicturePtr load_with_header(const engine::DataFolder& data, const std::string& path, const engine::Result<engine::ImageInfo>& info,
    engine::DecodeTarget target, std::string remote)
{
    if (info) {
        // The bitmap is empty on purpose: the size is known from the header, and the pixels come
        // from the decoder that attach_file() sets.
        auto picture = engine::Picture::from_decoded(info->width, info->height, engine::Bitmap(), target, {}, path);
        attach_file(data, path, info->format, *picture, std::move(remote));
        return picture;
    }
    (void)data.remove_file(path);
    log_removed(path, info.error());
    return nullptr;
}

std::shared_ptr<DecodedAnswer> decode_later(std::shared_ptr<const engine::Bytes> bytes, engine::DecodeTarget target)
{
    auto answer = std::make_shared<DecodedAnswer>();
    answer->target = target;
    answer->bytes = std::move(bytes);
    auto* work = background_work();
    if (!work) {
        decode_into(*answer);
        // Completed here too, so that a taker waits on finished in the same way with or without a
        // loop.
        answer->finished.complete();
        return answer;
    }
    // The answer is written on the engine thread and read only after `finished`.
    engine::Completion finished = work->post([answer] { decode_into(*answer); }, {});
    answer->finished = finished;
    return answer;
}

// For use once the decode has finished. It works once per answer, since the pixels are moved out;
// a second call gets an error instead of an empty picture.
engine::Result<engine::PicturePtr> take_picture(DecodedAnswer& answer, std::string source)
{
    if (!answer.ok)
        return engine::Error { answer.error.empty() ? std::string("no picture") : answer.error };
    if (answer.taken)
        return engine::Error { "picture already taken" };
    answer.taken = true;
    auto picture = engine::Picture::from_decoded(answer.info.width, answer.info.height, std::move(answer.pixels), answer.target,
        {}, std::move(source));
    // Kept so that a later store() can write the bytes as received, even if the pixels were
    // decoded smaller.
    picture->set_encoded(answer.bytes);
    if (auto* loop = platform().loop)
        picture->join(engine::PictureBudget::of(*loop));
    return picture;
}

engine::Result<engine::PicturePtr> from_answer(std::span<const std::uint8_t> bytes, engine::DecodeTarget target, std::string source)
{
    DecodedAnswer answer;
    answer.target = target;
    answer.bytes = std::make_shared<const engine::Bytes>(bytes.begin(), bytes.end());
    decode_into(answer);
    return take_picture(answer, std::move(source));
}

// Bytes already in the wanted format are copied unchanged, which avoids the loss of encoding a JPG
// twice. All others, including those the probe can't read, go to transcode, whose error is passed
// on.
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
    // The name is searched, not just its ending, and ".png" wins: "a.jpg.png" and "a.png.jpg" are
    // both stored as PNG.
    const bool png = engine::text::contains(filename, ".png");
    if (!png && !engine::text::contains(filename, ".jpg"))
        return engine::Error { "not a stored format: " + filename };
    auto encoded = stored_form(bytes, png ? engine::ImageFormat::Png : engine::ImageFormat::Jpg);
    if (!encoded)
        return engine::Error { encoded.error() };
    return data.write_atomic(path, encoded.value(), engine::WhenFull::Fail, engine::Flush::None);
}

void store(const engine::DataFolder& data, const std::string& path, engine::ImageFormat format, engine::Picture& picture,
    std::string replaced_name)
{
    // What the engine thread needs, taken now: the picture itself stays on the frame thread.
    std::shared_ptr<const engine::Bytes> bytes = picture.encoded();
    std::shared_ptr<const engine::Bitmap> pixels;
    // Pixels stand in for missing bytes only at full size. An 800x600 picture decoded at 400x300
    // leaves both pointers null, and the write fails rather than storing the reduced version.
    if (!bytes && picture.decoded_width() == int(picture.width()) && picture.decoded_height() == int(picture.height()))
        pixels = std::make_shared<const engine::Bitmap>(picture.bitmap());
    struct Outcome {
        std::string failure;
    };
    const engine::DataFolder* folder = &data;
    std::function<Outcome()> write = [folder, path, format, bytes, pixels, replaced_name]() -> Outcome {
        engine::Result<engine::Bytes> encoded = engine::Error { "only reduced pixels, no bytes to store" };
        if (bytes)
            encoded = stored_form(*bytes, format);
        else if (pixels)
            encoded = format == engine::ImageFormat::Png ? engine::image::encode_png(*pixels) : engine::image::encode_jpg(*pixels, 75);
        // Checked before anything is removed, so a failed encoding leaves the older stored
        // versions in place.
        if (!encoded)
            return { "impossibile codificare " + path + ": " + encoded.error() };
        const auto slash = path.rfind('/');
        const std::string where = slash == std::string::npos ? std::string() : path.substr(0, slash);
        if (!where.empty())
            (void)folder->ensure_folders(where);
        // Must come before the write: with "a.png" as the replaced name, the pattern "*|a.png"
        // matches "5|a.png" but also a new "7|a.png", which would be deleted right after being
        // written.
        if (!replaced_name.empty() && !where.empty()) {
            // Every stored version of this picture, whatever its timestamp, makes way for the new one.
            if (auto stored = folder->list_files(where, "*|" + replaced_name)) {
                for (const auto& file : stored.value())
                    (void)folder->remove_file(where + "/" + file);
            }
        }
        auto written = folder->write_atomic(path, encoded.value(), engine::WhenFull::Fail, engine::Flush::None);
        if (!written && written.error_number() == ENOENT && !where.empty()) {
            // The folder went since it was made (a test, a user): once more with it.
            (void)folder->create_folders(where);
            written = folder->write_atomic(path, encoded.value(), engine::WhenFull::Fail, engine::Flush::None);
        }
        if (!written)
            return { "impossibile salvare " + path + ": " + written.error() };
        return {};
    };
    // A picture not held by a shared pointer gives an expired weak one. It is then reached by
    // plain pointer, which is good only during this call, so its store must not be deferred.
    std::weak_ptr<engine::Picture> weak = picture.weak_from_this();
    const bool owned = !weak.expired();
    engine::Picture* plain = owned ? nullptr : &picture;
    std::function<void(Outcome)> written = [folder, path, format, weak, plain](Outcome outcome) {
        if (!outcome.failure.empty()) {
            engine::log::error(outcome.failure);
            return;
        }
        auto picture = weak.lock();
        engine::Picture* target = picture ? picture.get() : plain;
        if (!target)
            return;
        // Reached only after a successful write: from here the file can supply the pixels again.
        // After a failure the bytes stay with the picture.
        target->drop_encoded();
        // No address is passed on, so if this file later proves unreadable it is removed but not
        // fetched again.
        attach_file(*folder, path, format, *target, {});
    };
    auto* work = owned ? background_work() : nullptr;
    if (work) {
        // Order matters because stores of one picture may remove and write the same names; the
        // last one asked for should be the one that remains.
        work->run(std::move(write), std::move(written), engine::BackgroundWork::Order::Sequenced);
        return;
    }
    written(write());
}

// A name with neither ".png" nor ".jpg" stores nothing and reports nothing, unlike store_bytes().
// No replaced name is given, so versions under other timestamps stay.
void store_as_named(const engine::DataFolder& data, const std::string& path, const std::string& filename, engine::Picture& picture)
{
    if (engine::text::contains(filename, ".png"))
        store(data, path, engine::ImageFormat::Png, picture);
    else if (engine::text::contains(filename, ".jpg"))
        store(data, path, engine::ImageFormat::Jpg, picture);
}

}
