// Persistent key/value store of integers and texts, like a phone's preferences: the app keeps
// its chosen language, interface variant and content versions here. Each change is written at
// once (atomically) to a JSON file in the data folder, so a restart sees it.
#pragma once

#include "engine/storage/DataFolder.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Preferences {
public:
    using Value = std::variant<int, std::string>;

    // Loads root/<file_name> when it is there. A damaged file (not JSON, not an object, or
    // entries that are neither 32-bit integers nor texts) logs one error line; whatever could
    // not be read is dropped and the next change rewrites the file.
    explicit Preferences(DataFolder& folder, std::string file_name = "preferences.json");

    // nullopt when the key is missing or holds the other kind.
    std::optional<int> get_int(std::string_view key) const;
    int get_int(std::string_view key, int fallback) const;
    std::optional<std::string> get_string(std::string_view key) const;
    std::string get_string(std::string_view key, std::string_view fallback) const;

    // Each change is saved before the call returns; a failed save logs one error line and the
    // value still holds for this run. Texts are kept as UTF-8: bytes that are not come back
    // as U+FFFD after a restart.
    void set_int(std::string_view key, int value);
    void set_string(std::string_view key, std::string_view value);
    void remove(std::string_view key);

    bool has_key(std::string_view key) const;

    // Every entry, in key order (byte order).
    std::vector<std::pair<std::string, Value>> entries() const;

    // The local path of the file (root + "/" + file_name).
    const std::string& path() const { return m_path; }

private:
    void save() const;

    DataFolder& m_folder;
    std::string m_path;
    std::map<std::string, Value, std::less<>> m_values;
    // The last save failed: the file lags behind, so the next set saves even an unchanged value.
    mutable bool m_unsaved { false };
};

}
