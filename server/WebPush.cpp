#include "server/WebPush.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace guida {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

Bytes hmac_sha256(const Bytes& key, const Bytes& data)
{
    Bytes out(32);
    unsigned int length = 32;
    HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), out.data(), &length);
    return out;
}

// HKDF (RFC 5869) with SHA-256, for outputs of at most one block, which is all Web Push needs.
Bytes hkdf(const Bytes& salt, const Bytes& ikm, std::string_view info, std::size_t length)
{
    Bytes prk = hmac_sha256(salt, ikm);
    Bytes block(info.begin(), info.end());
    block.push_back(1);
    Bytes okm = hmac_sha256(prk, block);
    okm.resize(length);
    return okm;
}

Bytes info_text(std::string_view label)
{
    // Labels end in a NUL byte, which string literals cannot hold in the middle.
    Bytes bytes(label.begin(), label.end());
    bytes.push_back(0);
    return bytes;
}

Pkey generate_p256()
{
    return Pkey(EVP_EC_gen("P-256"));
}

Bytes public_octets(EVP_PKEY* key)
{
    unsigned char* buffer = nullptr;
    std::size_t size = EVP_PKEY_get1_encoded_public_key(key, &buffer);
    Bytes out(buffer, buffer + size);
    OPENSSL_free(buffer);
    return out;
}

Pkey public_from_octets(const Bytes& octets)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(octets.data()), octets.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) <= 0)
        return nullptr;
    return Pkey(key);
}

engine::Result<Bytes> ecdh(EVP_PKEY* own, EVP_PKEY* peer)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own, nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer) <= 0
        || EVP_PKEY_derive(ctx.get(), nullptr, &length) <= 0)
        return engine::Error { "push: key agreement failed" };
    Bytes secret(length);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) <= 0)
        return engine::Error { "push: key agreement failed" };
    secret.resize(length);
    return secret;
}

}

std::string base64url(const Bytes& bytes)
{
    return base64url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string base64url(std::string_view bytes)
{
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += Alphabet[(buffer >> bits) & 63];
        }
    }
    if (bits > 0)
        out += Alphabet[(buffer << (6 - bits)) & 63];
    return out;
}

engine::Result<Bytes> from_base64url(std::string_view text)
{
    Bytes out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-' || c == '+')
            value = 62;
        else if (c == '_' || c == '/')
            value = 63;
        else if (c == '=')
            break;
        else
            return engine::Error { "push: not base64url" };
        buffer = (buffer << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t((buffer >> bits) & 0xff));
        }
    }
    return out;
}

engine::Result<void> check_subscription(const PushSubscription& s)
{
    if (!s.endpoint.starts_with("https://") || s.endpoint.size() > 2048
        || s.endpoint.find_first_of(" \t\r\n\"\\") != std::string::npos)
        return engine::Error { "push: the endpoint must be an https address" };
    auto key = from_base64url(s.p256dh);
    if (!key || key->size() != 65 || key.value()[0] != 4 || !public_from_octets(key.value()))
        return engine::Error { "push: p256dh is not a P-256 public key" };
    auto auth = from_base64url(s.auth);
    if (!auth || auth->size() != 16)
        return engine::Error { "push: auth is not a 16-byte secret" };
    return {};
}

engine::Result<Bytes> encrypt_for(const PushSubscription& subscription, std::string_view plaintext)
{
    if (auto checked = check_subscription(subscription); !checked)
        return engine::Error { checked.error() };
    const Bytes ua_public = from_base64url(subscription.p256dh).value();
    const Bytes auth = from_base64url(subscription.auth).value();
    // One record of 4,096 bytes holds the text, its delimiter and the tag.
    if (plaintext.size() > 4096 - 17)
        return engine::Error { "push: the message is longer than one record" };

    Pkey peer = public_from_octets(ua_public);
    Pkey own = generate_p256();
    if (!own)
        return engine::Error { "push: could not make a key" };
    const Bytes as_public = public_octets(own.get());
    auto shared = ecdh(own.get(), peer.get());
    if (!shared)
        return engine::Error { shared.error() };

    Bytes key_info = info_text("WebPush: info");
    key_info.insert(key_info.end(), ua_public.begin(), ua_public.end());
    key_info.insert(key_info.end(), as_public.begin(), as_public.end());
    const Bytes ikm = hkdf(auth, shared.value(), std::string_view(reinterpret_cast<const char*>(key_info.data()), key_info.size()), 32);

    Bytes salt(16);
    if (RAND_bytes(salt.data(), int(salt.size())) != 1)
        return engine::Error { "push: no random bytes" };
    const Bytes cek_info = info_text("Content-Encoding: aes128gcm");
    const Bytes nonce_info = info_text("Content-Encoding: nonce");
    const Bytes cek = hkdf(salt, ikm, std::string_view(reinterpret_cast<const char*>(cek_info.data()), cek_info.size()), 16);
    const Bytes nonce = hkdf(salt, ikm, std::string_view(reinterpret_cast<const char*>(nonce_info.data()), nonce_info.size()), 12);

    Bytes record(plaintext.begin(), plaintext.end());
    record.push_back(2); // the last record's delimiter
    Bytes ciphertext(record.size() + 16);
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    int length = 0, final_length = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, cek.data(), nonce.data()) != 1
        || EVP_EncryptUpdate(ctx.get(), ciphertext.data(), &length, record.data(), int(record.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), ciphertext.data() + length, &final_length) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, ciphertext.data() + length + final_length) != 1)
        return engine::Error { "push: encryption failed" };

    Bytes body = salt;
    const std::uint32_t record_size = 4096;
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(std::uint8_t(record_size >> shift));
    body.push_back(std::uint8_t(as_public.size()));
    body.insert(body.end(), as_public.begin(), as_public.end());
    body.insert(body.end(), ciphertext.begin(), ciphertext.end());
    return body;
}

struct VapidKey::Key {
    Pkey pkey;
};

VapidKey::VapidKey(std::unique_ptr<Key> key)
    : m_key(std::move(key))
{
}
VapidKey::~VapidKey() = default;
VapidKey::VapidKey(VapidKey&&) noexcept = default;
VapidKey& VapidKey::operator=(VapidKey&&) noexcept = default;

engine::Result<VapidKey> VapidKey::load_or_create(const std::string& pem_path)
{
    if (FILE* file = std::fopen(pem_path.c_str(), "rb")) {
        EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) {
            EVP_PKEY_free(key);
            return engine::Error { "push: " + pem_path + " holds no P-256 private key" };
        }
        return VapidKey(std::make_unique<Key>(Key { Pkey(key) }));
    }
    Pkey key = generate_p256();
    if (!key)
        return engine::Error { "push: could not make a key" };
    // Written beside its place, readable by the owner only, then renamed: a cut-short write
    // never leaves a half key, and the key is never readable by others.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(pem_path).parent_path(), ec);
    const std::string temporary = pem_path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return engine::Error { "push: cannot write " + temporary };
    FILE* file = ::fdopen(fd, "wb");
    bool written = file && PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    written = written && std::fflush(file) == 0 && ::fsync(fd) == 0;
    if (file)
        std::fclose(file);
    else
        ::close(fd);
    if (!written || std::rename(temporary.c_str(), pem_path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return engine::Error { "push: cannot write " + pem_path };
    }
    return VapidKey(std::make_unique<Key>(Key { std::move(key) }));
}

std::string VapidKey::public_key() const
{
    return base64url(public_octets(m_key->pkey.get()));
}

engine::Result<std::string> VapidKey::authorization(std::string_view endpoint, std::string_view subject, std::int64_t expires) const
{
    // The audience is the endpoint's origin: scheme, host and port.
    std::size_t host_start = endpoint.find("://");
    if (host_start == std::string_view::npos)
        return engine::Error { "push: the endpoint has no origin" };
    std::size_t path_start = endpoint.find('/', host_start + 3);
    std::string audience(endpoint.substr(0, path_start));

    auto quoted = [](std::string_view text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
        return out + "\"";
    };
    const std::string header = base64url(std::string_view(R"({"typ":"JWT","alg":"ES256"})"));
    const std::string claims = base64url("{\"aud\":" + quoted(audience) + ",\"exp\":" + std::to_string(expires)
        + ",\"sub\":" + quoted(subject) + "}");
    const std::string signing_input = header + "." + claims;

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    std::size_t der_length = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key->pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &der_length, reinterpret_cast<const unsigned char*>(signing_input.data()),
               signing_input.size())
            != 1)
        return engine::Error { "push: signing failed" };
    Bytes der(der_length);
    if (EVP_DigestSign(ctx.get(), der.data(), &der_length, reinterpret_cast<const unsigned char*>(signing_input.data()),
            signing_input.size())
        != 1)
        return engine::Error { "push: signing failed" };
    // JWS wants the two numbers side by side, not the DER sequence OpenSSL writes.
    const unsigned char* cursor = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, long(der_length));
    if (!sig)
        return engine::Error { "push: signing failed" };
    Bytes raw(64);
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    bool ok = BN_bn2binpad(r, raw.data(), 32) == 32 && BN_bn2binpad(s, raw.data() + 32, 32) == 32;
    ECDSA_SIG_free(sig);
    if (!ok)
        return engine::Error { "push: signing failed" };
    return "vapid t=" + signing_input + "." + base64url(raw) + ", k=" + public_key();
}

}
