// libFuzzer target for the preferences loader: any bytes in the stored file load (what cannot be
// read is dropped), and what loaded survives a save and a new load unchanged.
#include "support.h"

#include "engine/core/Log.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::log::set_sink(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static engine::DataFolder folder((guida::fuzz::run_folder() / "data").string());
    {
        std::ofstream out(guida::fuzz::run_folder() / "data" / "preferences.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    engine::Preferences loaded(folder);
    auto entries = loaded.entries();
    for (auto& [key, value] : entries) {
        if (!loaded.has_key(key))
            std::abort();
        if (std::holds_alternative<int>(value) ? loaded.get_int(key) != std::get<int>(value) : loaded.get_string(key) != std::get<std::string>(value))
            std::abort();
    }
    // A change rewrites the whole file; a restart reads back the same entries.
    loaded.set_int("fuzz.marker", 7);
    engine::Preferences again(folder);
    auto expected = loaded.entries();
    if (again.entries() != expected)
        std::abort();
    return 0;
}
