/*
 * Stores each browser subscription as a JSON file in the push folder of the state directory, in a
 * subfolder per municipality and under the SHA-256 of its endpoint. As the name follows from the
 * endpoint, adding the same endpoint again replaces its record, and remove finds the file without
 * reading others. list reads files back through parse, so stored records pass the same
 * check_subscription test that add applies. Each public method that takes a municipality checks
 * the number before building a path from it.
 */
#include "server/PushSubscriptions.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace guida {

namespace {

std::string sha256_hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0x3f becomes "3f", and the 32 bytes of SHA-256
    // become 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Temporary file, flush, rename: a subscription file is whole or absent.
bool write_whole(const std::filesystem::path& path, const std::string& text)
{
    // The temporary file sits beside the final one because rename replaces a file in one step only
    // within a file system.
    const std::string temporary = path.string() + ".tmp";
    // Mode 0600 limits a new file to its owner, as the record holds the subscription's auth
    // secret.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // fsync comes before the rename, so the final name does not appear ahead of its data.
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even when the write failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}

// Digits alone leave no room for "/" or "..", so the value can only name a direct subfolder. Nine
// digits also fit a 32-bit int. Leading zeros count: "007" and "7" are different folders.
bool is_municipality_number(std::string_view idcomune)
{
    if (idcomune.empty() || idcomune.size() > 9)
        return false;
    for (char c : idcomune)
        if (c < '0' || c > '9')
            return false;
    return true;
}

PushSubscriptions::PushSubscriptions(std::filesystem::path state_dir)
    : m_root(std::move(state_dir) / "push")
{
}

engine::Result<PushSubscription> PushSubscriptions::parse(std::string_view json)
{
    if (json.size() > 8192)
        return engine::Error { "push: the subscription is too long" };
    auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return engine::Error { "push: the subscription is not a JSON object" };
    // A missing key or a value that is not a string becomes empty text, which is left to
    // check_subscription to judge.
    auto text = [](const nlohmann::json& node, const char* key) -> std::string {
        auto found = node.find(key);
        return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    PushSubscription s;
    s.endpoint = text(root, "endpoint");
    auto keys = root.find("keys");
    if (keys != root.end() && keys->is_object()) {
        s.p256dh = text(*keys, "p256dh");
        s.auth = text(*keys, "auth");
    }
    if (auto checked = check_subscription(s); !checked)
        return engine::Error { checked.error() };
    return s;
}

// Does not check idcomune itself; callers must do so first. Hashing turns an endpoint, a URL with
// slashes and of varying length, into a file name of fixed length.
std::filesystem::path PushSubscriptions::file_of(std::string_view idcomune, std::string_view endpoint) const
{
    return m_root / std::string(idcomune) / (sha256_hex(endpoint) + ".json");
}

engine::Result<void> PushSubscriptions::add(std::string_view idcomune, const PushSubscription& s)
{
    if (!is_municipality_number(idcomune))
        return engine::Error { "push: idcomune must be a number" };
    if (auto checked = check_subscription(s); !checked)
        return checked;
    std::error_code ec;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(m_root / std::string(idcomune), ec);
    if (ec)
        return engine::Error { "push: cannot make " + (m_root / std::string(idcomune)).string() + ": " + ec.message() };
    // The nesting matches what parse reads: endpoint at the top, p256dh and auth under keys.
    nlohmann::json record = { { "endpoint", s.endpoint }, { "keys", { { "p256dh", s.p256dh }, { "auth", s.auth } } } };
    if (!write_whole(file_of(idcomune, s.endpoint), record.dump()))
        return engine::Error { "push: cannot store the subscription" };
    return {};
}

std::vector<PushSubscription> PushSubscriptions::list(std::string_view idcomune) const
{
    std::vector<PushSubscription> out;
    if (!is_municipality_number(idcomune))
        return out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_root / std::string(idcomune), ec), end; !ec && it != end; it.increment(ec)) {
        // Also passes over a leftover temporary file, whose name ends in .json.tmp and so has the
        // extension .tmp.
        if (it->path().extension() != ".json")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A file that does not parse or pass the check is left out of the list and stays on disk.
        if (auto s = parse(text.str()))
            out.push_back(std::move(s.value()));
    }
    return out;
}

bool PushSubscriptions::remove(std::string_view idcomune, std::string_view endpoint)
{
    if (!is_municipality_number(idcomune))
        return false;
    std::error_code ec;
    // False covers both a file that was not there and one that could not be deleted, since ec is
    // not passed on.
    return std::filesystem::remove(file_of(idcomune, endpoint), ec);
}

}
