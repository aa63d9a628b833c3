// What the fuzz targets share: a temporary folder of the run's own, removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace guida::fuzz {

inline const std::filesystem::path& run_folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "guida-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}
