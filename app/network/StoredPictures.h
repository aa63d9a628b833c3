// The picture cache's file rules, shared by the web request service, the galleries and the
// language flags: server pieces joined into local paths only through the data folder's
// checks, stored pictures read from their header and decoded when first shown, for the frame they
// are shown in (a damaged one is removed so that it is fetched again), downloads checked and
// decoded the same way, and stored atomically from the bytes that came, never from the pixels
// (which may be reduced). Decoding and writing run on the installed loop's engine threads
// (BackgroundWork); without a loop they run at once.
#pragma once

#include "engine/core/Result.h"
#include "engine/core/Routine.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/Picture.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {
class DataFolder;
}

namespace guida::stored_pictures {

// base + piece, once the piece (server data) and the joined path pass the data folder's checks.
engine::Result<std::string> checked_join(const engine::DataFolder&, std::string_view base, std::string_view piece);

// The one error-level line for a piece of server data that the path rule refused; the caller
// then answers as for a failed download.
void log_refused(const std::string& why);

// The stored picture at `path`: its rectangle from the file's header, no pixels until it is first
// shown, then decoded for the frame it is shown in (at least `target`); it may give up its pixels
// and decode them again. nullptr (and the file removed, one log line) when its header cannot be
// read. A file that fails later, when it is decoded, is removed with the same line and, given
// its `remote` address, fetched again and stored; the picture then decodes the new file.
engine::PicturePtr load(const engine::DataFolder&, const std::string& path, engine::DecodeTarget target = {},
    std::string remote = {});
// The stored file's header, as load reads it (any thread).
engine::Result<engine::ImageInfo> read_header(const engine::DataFolder&, const std::string& path);
// load with the header read beforehand (on an engine thread): the same picture, or the same removal.
engine::PicturePtr load_with_header(const engine::DataFolder&, const std::string& path, const engine::Result<engine::ImageInfo>& header,
    engine::DecodeTarget target = {}, std::string remote = {});

// A download's bytes decoded on an engine thread for `target` (which reads the whole file, so a
// damaged one is refused). `finished` is done once it is back on the frame thread.
struct DecodedAnswer {
    engine::DecodeTarget target;
    std::shared_ptr<const engine::Bytes> bytes;
    engine::Completion finished;
    bool ok { false };
    engine::ImageInfo info;
    engine::Bitmap pixels;
    std::string error;
    bool taken { false };
};
std::shared_ptr<DecodedAnswer> decode_later(std::shared_ptr<const engine::Bytes> bytes, engine::DecodeTarget target);
// The picture of a decoded answer (once finished), with the file's size as its rectangle; the bytes
// stay with it until it is stored, and it keeps its pixels until then. Takes the pixels: once.
engine::Result<engine::PicturePtr> take_picture(DecodedAnswer&, std::string source);
// Both at once on the calling thread.
engine::Result<engine::PicturePtr> from_answer(std::span<const std::uint8_t> bytes, engine::DecodeTarget target,
    std::string source);

// Stores a downloaded picture in `format`: its bytes as they came when they are of that format,
// else transcoded row by row, written (temporary, then renamed) without a flush, its folder made
// when missing. With `replaced_name`, every stored version "*|replaced_name" in the folder goes
// first. Once written the picture may decode again from the file. A picture without bytes (not a
// download) is stored from its pixels only when they are the full image. An encoding or write
// failure is logged. Runs on an engine thread, in the order asked; the picture keeps its bytes
// and pixels meanwhile.
void store(const engine::DataFolder&, const std::string& path, engine::ImageFormat format, engine::Picture&,
    std::string replaced_name = {});

// A download's bytes in the form they are stored in: as they came when of that format, else
// transcoded row by row.
engine::Result<engine::Bytes> stored_form(std::span<const std::uint8_t> bytes, engine::ImageFormat format);
// Stores a download that nobody shows (the whole guide fetched ahead) exactly as store_as_named
// stores it for a picture on screen; the write's own error, so a full disk can be told apart.
engine::Result<void> store_bytes(const engine::DataFolder&, const std::string& path, const std::string& filename,
    std::span<const std::uint8_t> bytes);
// PNG when `filename` contains ".png", else JPG when it contains ".jpg", else nothing is stored.
void store_as_named(const engine::DataFolder&, const std::string& path, const std::string& filename, engine::Picture&);

}
