// The picture cache's file rules, shared by the web request service, the galleries and the
// language flags: server pieces joined into local paths only through the data folder's
// checks, stored pictures decoded by the Picture rule (a damaged one is removed so that it is
// fetched again), and pictures written atomically in the form their name asks for.
#pragma once

#include "engine/core/Result.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/Picture.h"

#include <string>
#include <string_view>

namespace engine {
class DataFolder;
}

namespace guida::stored_pictures {

// base + piece, once the piece (server data) and the joined path pass the data folder's checks.
engine::Result<std::string> checked_join(const engine::DataFolder&, std::string_view base, std::string_view piece);

// The stored picture at `path`; nullptr (and the file removed, one log line) when it cannot be
// read or decoded.
engine::PicturePtr load(const engine::DataFolder&, const std::string& path);

// Writes encoded bytes atomically; an encoding or write failure is logged.
void write(const engine::DataFolder&, const std::string& path, const engine::Result<engine::Bytes>& bytes);

// PNG when `filename` contains ".png", else JPG at quality 75 when it contains ".jpg", else
// nothing is stored.
void write_as_named(const engine::DataFolder&, const std::string& path, const std::string& filename, const engine::Picture&);

}
