/*
 * Copies files shipped with the desktop package into the data folder, and offers one arithmetic
 * helper. For each name the routine decides whether a copy is needed, package_url turns the name
 * into a file address, PackageLoad reads it into a Result, and the bytes go out in one atomic
 * write. A name that fails is logged and skipped, so the rest still get their turn. The package
 * folder is shared static state: set it before the routine starts.
 */
#include "app/network/ZB_Utility.h"

#include "app/guide/AppPlatform.h"
#include "engine/core/Log.h"
#include "engine/core/Result.h"
#include "engine/storage/DataFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>

namespace ZB {

using engine::LogGate;

namespace {

std::optional<std::string> g_package_folder;

// Starts from the running executable's link, so the working directory does not matter:
// /opt/guida/bin/app gives /opt/guida/share/guida/content once "bin/.." is folded away. Only the
// fallback is relative to the working directory.
std::string default_package_folder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "share/guida/content";
    return (exe.parent_path() / ".." / "share" / "guida" / "content").lexically_normal().string();
}

constexpr std::string_view file_scheme = "file://";

// Loads one package file by its address. The desktop package is a plain folder, so the load is
// done as soon as it starts; the routine still asks done() once per frame, as it would of a
// loader that reads from an archive in the background.
class PackageLoad {
public:
    explicit PackageLoad(std::string_view url)
    {
        if (!url.starts_with(file_scheme)) {
            m_bytes = engine::Error { "not a file address: " + std::string(url) };
            return;
        }
        std::filesystem::path file(std::string(url.substr(file_scheme.size())));
        std::error_code ec;
        // With the error code given, a missing or unreadable path answers false instead of
        // throwing; a folder is refused too.
        if (!std::filesystem::is_regular_file(file, ec)) {
            m_bytes = engine::Error { "no such file: " + file.string() };
            return;
        }
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. An empty
        // file gives an empty vector, which counts as a successful load.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            m_bytes = engine::Error { "cannot read " + file.string() };
        else
            m_bytes = std::move(bytes);
    }

    bool done() const { return true; }
    const engine::Result<std::vector<std::uint8_t>>& bytes() const { return m_bytes; }

private:
    engine::Result<std::vector<std::uint8_t>> m_bytes { engine::Error { "not loaded" } };
};

// A package name is a plain file name: anything that could reach another folder is refused.
bool acceptable_name(const std::string& name)
{
    // "a/b" and ".." are refused, while "a..b" passes, since without a slash it stays a plain
    // name. A NUL would cut the path short in system calls.
    return !name.empty() && name != "." && name.find('/') == std::string::npos
        && name != ".." && name.find('\0') == std::string::npos;
}

}

float ZB_Utility::rescale(float X11, float X12, float XX, float X21, float X22)
{
    // With 0..10 mapped onto 100..200, 5 gives a share of 0.5 and the result 150; 12 gives 220,
    // beyond the range. X11 and X12 must differ, as their difference is the divisor.
    float offset = XX - X11;
    float span_in = X12 - X11;
    float share = offset / span_in;
    float span_out = X22 - X21;
    float scaled = share * span_out;
    return scaled + X21;
}

void ZB_Utility::set_package_folder(std::string path) { g_package_folder = std::move(path); }

std::string ZB_Utility::package_folder()
{
    // Worked out on the first request and kept, unless a folder was set before.
    if (!g_package_folder)
        g_package_folder = default_package_folder();
    return *g_package_folder;
}

std::string ZB_Utility::package_url(const std::string& name)
{
    return std::string(file_scheme) + package_folder() + "/" + name;
}

engine::Routine<> ZB_Utility::IE_PrepareLocalFiles(std::vector<std::string> toBeCopyed, bool _override)
{
    auto* data = guida::platform().data;
    if (!data) {
        engine::log::error("IE_PrepareLocalFiles: nessuna cartella dati");
        co_return;
    }
    const std::string folder = data->root() + "/Files";
    if (!data->folder_exists(folder))
        (void)data->create_folders(folder);
    engine::log::info("LA CARTELLA DEI FILE E' " + folder, LogGate::DevEnvironment);

    for (const std::string& name : toBeCopyed) {
        if (!acceptable_name(name)) {
            engine::log::error("<color=red>NOME DI FILE RIFIUTATO:</color> " + name);
            continue;
        }
        const std::string target = folder + "/" + name;
        // Removing the old copy makes the test below find nothing, so an override and a first copy
        // take the same path.
        if (_override && data->file_exists(target))
            (void)data->remove_file(target);

        if (!data->file_exists(target)) {
            PackageLoad load(package_url(name));
            while (!load.done())
                co_await engine::NextFrame {};
            if (!load.bytes()) {
                // Writing the failed load would leave a file that later runs take for a copy.
                engine::log::error("impossibile caricare " + name);
                continue;
            }
            auto written = data->write_atomic(target, std::span<const std::uint8_t>(load.bytes().value()));
            if (!written) {
                engine::log::error("impossibile salvare " + target + ": " + written.error());
                continue;
            }
            engine::log::info("COPIATO " + name, LogGate::DevEnvironment);
        } else {
            engine::log::info("<color=gray>" + name + " GIA' IN MEMORIA</color>", LogGate::DevEnvironment);
        }
    }

    engine::log::info("<color=white>FINE PREPARAZIONE FILES</color>", LogGate::DevEnvironment);
    co_await engine::NextFrame {};
}

}
