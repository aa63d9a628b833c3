#include "server/DocumentCache.h"

#include "server/DocumentForm.h"
#include "server/HttpCaching.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace guida {

namespace {

// Every (document, address) pair is one entry; a service reached under many Host names must not
// grow without bound.
constexpr std::size_t max_entries = 4096;

}

std::shared_ptr<const PreparedDocument> DocumentCache::get(const std::filesystem::path& file, const std::string& service_url)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    long long mtime_ns = (long long)info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    std::string key = file.string() + "\n" + service_url;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end() && it->second.mtime_ns == mtime_ns && it->second.size == (long long)info.st_size
            && it->second.inode == (unsigned long long)info.st_ino)
            return it->second.document;
    }

    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream read;
    read << in.rdbuf();
    if (in.bad())
        return nullptr;
    auto document = std::make_shared<PreparedDocument>();
    document->text = std::move(read).str();
    constexpr std::string_view marker = "{{SERVICE_URL}}";
    for (auto at = document->text.find(marker); at != std::string::npos; at = document->text.find(marker, at + service_url.size()))
        document->text.replace(at, marker.size(), service_url);
    document->of_its_form = is_document_of_its_form(file.filename().string(), document->text);
    if (auto gz = gzip_compress(document->text))
        document->gzipped = std::make_shared<const std::string>(std::move(*gz));

    // The stat above, not one after the read: a file changed meanwhile is read again next time.
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= max_entries)
        m_entries.clear();
    m_entries[key] = { mtime_ns, (long long)info.st_size, (unsigned long long)info.st_ino, document };
    return document;
}

}
