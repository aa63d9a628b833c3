// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test {

// The object owns its folder: the constructor makes it and the destructor deletes it, so paths
// taken from it are of no use once it is gone.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp() needs the six X at the end and overwrites them in place, hence a writable
        // string and not a path.
        std::string pattern = (std::filesystem::temp_directory_path() / "guida-platform-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // With a copy, two destructors would remove the same folder, the first while the other object
    // still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    static void write(const std::filesystem::path& file, const std::string& text)
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A /bin/sh script that the tests use as the system's opener.
    std::filesystem::path script(const std::string& name, const std::string& body) const
    {
        auto file = m_path / name;
        write(file, "#!/bin/sh\n" + body);
        // The opener is started as a program, so the file needs the execute bit.
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return file;
    }

private:
    std::filesystem::path m_path;
};

}
