// A file's modification time as calendar time. file_clock::to_sys is missing from the browser
// build's libc++; the offset between the two clocks now serves on every build.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>

namespace engine {

inline std::time_t to_time_t(std::filesystem::file_time_type written)
{
    using namespace std::chrono;
    auto since = written - std::filesystem::file_time_type::clock::now();
    return system_clock::to_time_t(system_clock::now() + duration_cast<system_clock::duration>(since));
}

}
