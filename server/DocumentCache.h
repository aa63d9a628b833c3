// The manager.php documents as the service answers them: read from the content folder, with
// "{{SERVICE_URL}}" replaced, and compressed once. An entry is used while the file keeps its
// size, modification time and inode, so editing a document takes effect on the next request.
// Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace guida {

struct PreparedDocument {
    std::string text;
    std::shared_ptr<const std::string> gzipped; // null when compression failed
    bool of_its_form { false };                 // is_document_of_its_form(), once per version
};

class DocumentCache {
public:
    // The document at file for a client that reached the service at service_url; null when the
    // file cannot be read.
    std::shared_ptr<const PreparedDocument> get(const std::filesystem::path& file, const std::string& service_url);

private:
    struct Entry {
        long long mtime_ns { 0 };
        long long size { 0 };
        unsigned long long inode { 0 };
        std::shared_ptr<const PreparedDocument> document;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries; // file + "\n" + service_url
};

}
