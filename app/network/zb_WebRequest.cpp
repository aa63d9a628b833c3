#include "app/network/zb_WebRequest.h"

#include "app/network/PicturePipeline.h"
#include "app/network/StoredPictures.h"

#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/net/UrlParts.h"
#include "engine/storage/DataFolder.h"

#include <cstdint>
#include <memory>
#include <span>

namespace guida {

using engine::LogGate;

namespace {

// The request's own end, as something a routine can wait for. The callback holds only the
// shared flag, never the request, so releasing the request still cancels the transfer.
engine::Completion finished(engine::HttpRequest& request)
{
    engine::Completion done;
    request.on_complete([done]() mutable { done.complete(); });
    return done;
}

// Why a picture request gave no picture: the client's words, or the one case it calls a
// success that still leaves nothing to show.
std::string picture_failure(const engine::HttpRequest& request)
{
    return request.error_description().empty() ? "Cannot decode image: no picture" : request.error_description();
}

// What a download left for the routine that waited on it; shared so that a result arriving
// after the waiter was stopped lands here and not in a freed frame.
using PictureHolder = std::shared_ptr<engine::PicturePtr>;

zb_WebRequest::PictureResult store_into(const PictureHolder& holder)
{
    return [holder](engine::PicturePtr picture) { *holder = std::move(picture); };
}

void answer(const zb_WebRequest::PictureResult& result, engine::PicturePtr picture)
{
    if (result)
        result(std::move(picture));
}

using stored_pictures::log_refused;

}

// ---- transfers ----

engine::Routine<> zb_WebRequest::PostData(std::string _url, Form _form, TextResult result, std::shared_ptr<FailureNote> note)
{
    std::optional<std::string> text;
    {
        auto* http = platform().http;
        // Document requests go before pictures, and end in bounded time however slowly they trickle.
        engine::HttpOptions options { engine::HttpPriority::High, SETTINGS::documentTimeoutSeconds };
        engine::HttpRequest request = http ? http->post_form(_url, std::move(_form), options) : engine::HttpRequest();
        co_await finished(request);
        if (request.success())
            text = request.body();
        else if (note && note->held)
            note->text = request.error_description() + "\n" + _url;
        else
            engine::log::info(request.error_description() + "\n" + _url);
    }
    if (result)
        result(std::move(text));
}

engine::Routine<> zb_WebRequest::GetText(std::string _url, TextResult result)
{
    std::optional<std::string> text;
    {
        auto* http = platform().http;
        engine::HttpRequest request = http ? http->get(_url, engine::HttpBody::Text) : engine::HttpRequest();
        co_await finished(request);
        if (request.success())
            text = request.body();
        else
            engine::log::info(request.error_description());
    }
    if (result)
        result(std::move(text));
}

engine::Routine<> zb_WebRequest::GetTexture(std::string _url, BitmapResult result)
{
    std::optional<engine::Bitmap> bitmap;
    {
        auto* http = platform().http;
        engine::HttpRequest request = http ? http->get(_url, engine::HttpBody::Bitmap) : engine::HttpRequest();
        co_await finished(request);
        if (request.success())
            bitmap = request.take_bitmap();
        if (!bitmap)
            engine::log::info(picture_failure(request));
    }
    if (result)
        result(std::move(bitmap));
}

engine::Routine<> zb_WebRequest::GetSprite(std::string _url, PictureResult result, engine::DecodeTarget target)
{
    engine::PicturePtr picture;
    {
        // Through the pipeline, so a picture asked for early (or by someone else) is joined.
        auto* pictures = platform().pictures;
        PicturePipeline::Download download = pictures ? pictures->fetch(_url) : PicturePipeline::Download();
        engine::Completion finished = download.finished();
        co_await finished;
        const DownloadedBytes& got = download.answer();
        std::string failure = got.error;
        if (got.ok) {
            // Decoded on the engine threads: maybe already, since it arrived.
            auto decoded = download.decoded_for(target);
            if (!decoded)
                decoded = stored_pictures::decode_later(std::make_shared<const engine::Bytes>(got.bytes.begin(), got.bytes.end()), target);
            engine::Completion back = decoded->finished;
            co_await back;
            auto made = stored_pictures::take_picture(*decoded, _url);
            if (made)
                picture = std::move(made).value();
            else
                failure = "Cannot decode image: " + made.error();
        }
        if (!picture)
            engine::log::error(failure + "\n" + _url, LogGate::DevEnvironment);
    }
    answer(result, std::move(picture));
}

engine::HttpRequest zb_WebRequest::StartProbe()
{
    auto* http = platform().http;
    return http ? http->probe_request(SETTINGS::PROBE_URL) : engine::HttpRequest();
}

engine::Routine<> zb_WebRequest::IsOnline(std::function<void(bool)> result, engine::HttpRequest ahead)
{
    bool online = false;
    {
        engine::HttpRequest request = ahead.valid() ? std::move(ahead) : StartProbe();
        co_await finished(request);
        online = request.success();
    }
    if (result)
        result(online);
}

engine::PicturePtr zb_WebRequest::SpriteFromTexture2D(engine::Bitmap texture, std::string source)
{
    return engine::Picture::from_bitmap(std::move(texture), std::move(source));
}

// ---- cached downloads ----

engine::Routine<> zb_WebRequest::ScaricaCaricaSprite(std::string filepath_remote, std::string local_data_path,
    std::string filename_locale, PictureResult result, engine::DecodeTarget target)
{
    auto* data = platform().data;
    // The folder and the name carry server data: both are checked before any file access.
    auto checked = data ? stored_pictures::checked_join(*data, local_data_path, filename_locale)
                        : engine::Result<std::string>(engine::Error { "no data folder" });
    if (checked) {
        if (auto folder = data->resolve(local_data_path); !folder)
            checked = engine::Error { folder.error() };
    }
    if (!checked) {
        log_refused(checked.error());
        answer(result, nullptr);
        co_await engine::NextFrame {};
        co_return;
    }
    const std::string local_path = std::move(checked).value();

    // A walk of many entries had the stored files looked at on the engine threads.
    auto look = platform().pictures ? platform().pictures->take_look(local_path) : std::nullopt;
    if (look ? look->exists : data->file_exists(local_path)) {
        // Made only where it is written: a walk passes here for every entry.
        if (engine::log::gate_open(LogGate::DevMode))
            engine::log::info("<color=yellow>CARICO DA LOCALE: " + filename_locale + "</color>", LogGate::DevMode);
        auto picture = look ? stored_pictures::load_with_header(*data, local_path, look->header, target, filepath_remote)
                            : stored_pictures::load(*data, local_path, target, filepath_remote);
        if (picture) {
            answer(result, std::move(picture));
            co_return;
        }
    }

    engine::log::info("<color=green>SCARICO DA REMOTO:</color>\n" + filepath_remote + " ** " + local_data_path
            + " ++ " + filename_locale,
        LogGate::DevMode);
    auto downloaded = std::make_shared<engine::PicturePtr>();
    co_await GetSprite(filepath_remote, store_into(downloaded), target);
    if (!*downloaded) {
        answer(result, nullptr);
        co_await engine::NextFrame {};
        co_return;
    }
    engine::PicturePtr picture = *downloaded;

    // Every stored version of this picture, whatever its timestamp, makes way for the new one.
    std::string replaced = engine::text::contains(filename_locale, "|") ? engine::text::split(filename_locale, '|')[1] : std::string();
    stored_pictures::store(*data, local_path, engine::ImageFormat::Png, *picture, std::move(replaced));
    answer(result, std::move(picture));
}

engine::Routine<> zb_WebRequest::ScaricaCaricaContenuto(std::string _contentUrl, std::string timestamp,
    std::string filename, PictureResult result, bool remove_all_files, engine::DecodeTarget target)
{
    auto* data = platform().data;
    if (!data) {
        log_refused("no data folder");
        co_return;
    }
    const std::string municipality = data->root() + "/" + SETTINGS::idcomune + "/";
    const std::string local_name = timestamp + "|" + filename;
    const std::string local_folder = municipality + _contentUrl;
    const std::string local_path = local_folder + "/" + local_name;
    auto checked = stored_pictures::checked_join(*data, municipality, _contentUrl);
    if (checked)
        checked = stored_pictures::checked_join(*data, local_folder + "/", local_name);
    if (!checked) {
        log_refused(checked.error());
        co_return;
    }

    const std::string remote = SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/" + engine::url::path_escape(_contentUrl + "/" + filename);
    if (data->file_exists(local_path)) {
        if (auto picture = stored_pictures::load(*data, local_path, target, remote)) {
            answer(result, std::move(picture));
            co_return;
        }
    }

    if (remove_all_files) {
        // A map whose folder names the stored documents must not take them with it; elsewhere
        // only cached pictures (timestamp|name) go, never a file someone else put there.
        auto documents = data->resolve(municipality + "jsons");
        if (documents && documents.value() == data->resolve(local_folder).value()) {
            engine::log::error("<color=red>CARTELLA DEI DOCUMENTI, NON SVUOTATA:</color> " + local_folder);
        } else {
            (void)data->remove_all_files_matching(local_folder,
                [](std::string_view name) { return name.find('|') != std::string_view::npos; });
        }
    }

    auto downloaded = std::make_shared<engine::PicturePtr>();
    // Owned by the service, so the download follows the service's node, not the caller's. Past
    // this wait the service may be gone: nothing below touches it.
    engine::RoutineHandle download = start(GetSprite(remote, store_into(downloaded), target), "GetSprite");
    co_await download;
    if (!*downloaded)
        co_return;
    engine::PicturePtr picture = *downloaded;

    stored_pictures::store_as_named(*data, local_path, filename, *picture);
    engine::log::info("<color=green>SALVO IN: " + local_path + "</color>", LogGate::DevEnvironment);
    answer(result, std::move(picture));
}

}
