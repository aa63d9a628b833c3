// The picture cache's file rules, shared by the web request service, the galleries and the
// language flags: server pieces joined into local paths only through the data folder's
// checks, stored pictures decoded for the frame they are shown in (a damaged one is removed so
// that it is fetched again), downloads checked and decoded the same way, and stored atomically
// from the bytes that came, never from the pixels (which may be reduced).
#pragma once

#include "engine/core/Result.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/Picture.h"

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

// The stored picture at `path`, decoded for `target`; it may give up its pixels and decode them
// again from the file. nullptr (and the file removed, one log line) when it cannot be read or
// decoded.
engine::PicturePtr load(const engine::DataFolder&, const std::string& path, engine::DecodeTarget target = {});

// The picture in a download's bytes, decoded for `target` (which reads the whole file, so a
// damaged one is refused), with the file's size as its rectangle. The bytes stay with it until
// it is stored. It keeps its pixels until then.
engine::Result<engine::PicturePtr> from_answer(std::span<const std::uint8_t> bytes, engine::DecodeTarget target,
    std::string source);

// Stores a downloaded picture in `format`: its bytes as they came when they are of that format,
// else transcoded row by row. Once written the picture may decode again from the file. A picture
// without bytes (not a download) is stored from its pixels only when they are the full image.
// An encoding or write failure is logged.
void store(const engine::DataFolder&, const std::string& path, engine::ImageFormat format, engine::Picture&);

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
