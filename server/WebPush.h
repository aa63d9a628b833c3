// Web Push messages as the browsers' push services take them: the body encrypted for one
// subscription (aes128gcm content coding, RFC 8291) and the sender identified by a VAPID key
// (RFC 8292). guida-server's `push` command sends through it.
#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace guida {

using Bytes = std::vector<std::uint8_t>;

// What a browser's PushManager.subscribe() gives: where to send, and the keys to encrypt for.
struct PushSubscription {
    std::string endpoint; // an https address of the browser's push service
    std::string p256dh;   // the browser's P-256 public key, uncompressed, base64url
    std::string auth;     // 16 bytes of the browser's secret, base64url
};

std::string base64url(const Bytes& bytes);
std::string base64url(std::string_view bytes);
// Padding and the standard alphabet are accepted too; nullopt-like empty Result on bad input.
engine::Result<Bytes> from_base64url(std::string_view text);

// The subscription's own check: an https endpoint and keys of the right sizes.
engine::Result<void> check_subscription(const PushSubscription& subscription);

// The message body for one subscription: salt, record size, the sender's one-time public key,
// then the encrypted text in a single record.
engine::Result<Bytes> encrypt_for(const PushSubscription& subscription, std::string_view plaintext);

// The application server's key pair (P-256). Its private half stays in a file of the server's
// state folder, created with mode 0600 on first use; the public half is the "application server
// key" the app subscribes with.
class VapidKey {
public:
    static engine::Result<VapidKey> load_or_create(const std::string& pem_path);
    ~VapidKey();
    VapidKey(VapidKey&&) noexcept;
    VapidKey& operator=(VapidKey&&) noexcept;

    // The uncompressed public key, base64url: what PushManager.subscribe() takes.
    std::string public_key() const;
    // "vapid t=<signed JWT>, k=<public key>" for a request to `endpoint`, valid until `expires`
    // (seconds since the epoch), naming `subject` (a mailto: or https: contact).
    engine::Result<std::string> authorization(std::string_view endpoint, std::string_view subject, std::int64_t expires) const;

private:
    struct Key;
    explicit VapidKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> m_key;
};

}
