// The browsers subscribed to a municipality's notifications, kept in the server's state folder
// (never the content folder, which is read-only and served): one file per subscription, named
// by a hash of its endpoint, so that several server processes can add and remove at once
// without a lock and a cut-short write loses nothing but itself.
#pragma once

#include "server/WebPush.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace guida {

class PushSubscriptions {
public:
    explicit PushSubscriptions(std::filesystem::path state_dir);

    // PushSubscription.toJSON() as a browser sends it: {"endpoint", "keys": {"p256dh", "auth"}}.
    static engine::Result<PushSubscription> parse(std::string_view json);

    // Adds or replaces the subscription with this endpoint. idcomune: digits only.
    engine::Result<void> add(std::string_view idcomune, const PushSubscription& subscription);
    // Every stored subscription of the municipality, in no particular order; unreadable files
    // are skipped.
    std::vector<PushSubscription> list(std::string_view idcomune) const;
    // False when there was none with that endpoint.
    bool remove(std::string_view idcomune, std::string_view endpoint);

    const std::filesystem::path& folder() const { return m_root; }

private:
    std::filesystem::path file_of(std::string_view idcomune, std::string_view endpoint) const;
    std::filesystem::path m_root;
};

bool is_municipality_number(std::string_view idcomune);

}
