// libFuzzer target for the galleries' "timestamp|name" rules: whether a picture must be fetched
// (against the names stored on the device) and whether a stored file is still named by the
// server. Input: the remote name, then stored names, one a line. A stored name that is exactly the
// remote one is never fetched again, and a record is always found by the name made from it.
#include "app/content/classGallery.h"
#include "app/gallery/GalleryMgr.h"
#include "engine/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::log::set_sink(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
        if (lines.size() > 64)
            break;
    }
    const std::string& remote = lines[0];
    std::vector<std::string> stored(lines.begin() + 1, lines.end());

    bool fetch = guida::GalleryMgr::isNewData(remote, stored);
    std::vector<std::string> only_itself { remote };
    bool has_bar = remote.find('|') != std::string::npos;
    if (guida::GalleryMgr::isNewData(remote, only_itself) != !has_bar)
        std::abort();
    if (stored.empty() && !fetch)
        std::abort();

    std::vector<guida::classGallery> records;
    for (auto& name : stored) {
        guida::classGallery record;
        auto bar = name.find('|');
        record.timestamp = name.substr(0, bar == std::string::npos ? 0 : bar);
        record.filename = bar == std::string::npos ? name : name.substr(bar + 1);
        records.push_back(std::move(record));
    }
    (void)guida::GalleryMgr::stillExistsOnServer(remote, records);
    for (auto& r : records) {
        if (!r.timestamp || !r.filename || r.filename->find('|') != std::string::npos)
            continue;
        std::vector<guida::classGallery> one { r };
        if (!guida::GalleryMgr::stillExistsOnServer(*r.timestamp + "|" + *r.filename, one))
            std::abort();
    }
    return 0;
}
