// The main of every test binary. Each test process gets a temporary folder of its own, removed
// when it ends: TMPDIR points there, so every temporary folder a test makes is inside it, and
// so do HOME and the XDG folders, so nothing a test runs can reach the user's own files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "guida-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("test: cannot make a temporary folder");
        return 1;
    }
    const fs::path folder = pattern;
    const std::pair<const char*, fs::path> places[] = {
        { "TMPDIR", folder / "tmp" },
        { "HOME", folder / "home" },
        { "XDG_DATA_HOME", folder / "home" / ".local" / "share" },
        { "XDG_CONFIG_HOME", folder / "home" / ".config" },
        { "XDG_CACHE_HOME", folder / "home" / ".cache" },
    };
    for (auto& [name, path] : places) {
        fs::create_directories(path);
        ::setenv(name, path.c_str(), 1);
    }

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}
