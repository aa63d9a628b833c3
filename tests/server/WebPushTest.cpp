// Web Push from guida-server: subscriptions kept in the state folder, and `guida-server push`
// against a push endpoint on loopback (TLS, as every push service speaks), which checks the
// VAPID signature and decrypts the body with the subscription's own keys, written here from the
// two RFCs rather than with the sender's code.
#include "ServerFixture.h"

#include "server/ContentServer.h"
#include "server/PushSender.h"
#include "server/PushSubscriptions.h"
#include "server/WebPush.h"
#include "support/ChildProcess.h"

#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace guida::test {

using ::test::ChildProcess;

namespace {

namespace fs = std::filesystem;

// What a browser keeps for one subscription: its key pair and secret.
struct Browser {
    // Each Browser generates its own key pair, so two of them never share an ECDH result even
    // though their auth bytes are the same.
    EVP_PKEY* key { EVP_EC_gen("P-256") };
    Bytes auth = Bytes(16, 0x2a);
    ~Browser() { EVP_PKEY_free(key); }

    Bytes public_octets() const
    {
        // OpenSSL allocates the buffer, so the octets are copied out and it is released with
        // OPENSSL_free. For P-256 they are the uncompressed point: 0x04, then 32 bytes each of X
        // and Y, 65 in all.
        unsigned char* buffer = nullptr;
        std::size_t n = EVP_PKEY_get1_encoded_public_key(key, &buffer);
        Bytes out(buffer, buffer + n);
        OPENSSL_free(buffer);
        return out;
    }
    // Hands out just what a server may know, the public point and the auth secret, both in
    // base64url; the private key stays in this object for decrypt.
    PushSubscription subscription(const std::string& endpoint) const
    {
        return { endpoint, base64url(public_octets()), base64url(auth) };
    }
};

// Turns an encoded P-256 point into a key that holds only the public half. The caller owns the
// result and frees it with EVP_PKEY_free.
EVP_PKEY* p256_public(const Bytes& octets)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    char group[] = "prime256v1";
    // The parameters point at group and octets without copying them, so both must outlive the
    // fromdata call. A length of 0 lets OpenSSL measure the group name itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(octets.data()), octets.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

// HMAC-SHA256, always 32 bytes. It serves as both halves of HKDF in decrypt: extract is hmac(salt,
// input), and expand is hmac(prk, info followed by the byte 1).
Bytes hmac(const Bytes& key, Bytes data)
{
    Bytes out(32);
    unsigned int n = 32;
    HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), out.data(), &n);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The info strings of the key derivation end in a zero byte that belongs to the hashed input, so
// it is added by default.
Bytes text_bytes(std::string_view text, bool nul = true)
{
    Bytes out(text.begin(), text.end());
    if (nul)
        out.push_back(0);
    return out;
}

// The receiving side of RFC 8291: the browser decrypting what its push service hands it.
std::string decrypt(const Browser& browser, const Bytes& body)
{
    // The fixed part of the header is 21 bytes: 16 of salt, 4 of record size and 1 for the length
    // of the key id that follows.
    if (body.size() < 21)
        return "<short>";
    Bytes salt(body.begin(), body.begin() + 16);
    // The record size is big-endian: the bytes 0, 0, 16, 0 read as 4096.
    std::uint32_t rs = std::uint32_t(body[16]) << 24 | std::uint32_t(body[17]) << 16 | std::uint32_t(body[18]) << 8 | body[19];
    std::size_t idlen = body[20];
    // A record needs room for the 16-byte tag, the delimiter and at least one byte of data, hence
    // 18. The second check leaves at least a full tag after the key id, which the slice from
    // ciphertext.end() - 16 relies on.
    if (rs < 18 || body.size() < 21 + idlen + 16)
        return "<bad header>";
    // The key id field carries the sender's public key for this message, which is all the receiver
    // needs besides its own keys to reach the shared secret.
    Bytes as_public(body.begin() + 21, body.begin() + 21 + long(idlen));
    Bytes ciphertext(body.begin() + 21 + long(idlen), body.end());

    EVP_PKEY* sender = p256_public(as_public);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(browser.key, nullptr);
    std::size_t n = 0;
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, sender);
    // The first call, with a null output, only reports the size; the second one fills the buffer.
    EVP_PKEY_derive(ctx, nullptr, &n);
    Bytes shared(n);
    EVP_PKEY_derive(ctx, shared.data(), &n);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(sender);

    // First HKDF round: the auth secret is the salt and the ECDH result is the input, so the push
    // service, which sees the public keys but not auth, can't derive the key.
    Bytes prk_key = hmac(browser.auth, shared);
    // The receiver's public key comes before the sender's; swapped, they would give another key
    // and the tag would fail. The final 1 is HKDF's block counter, and one block of 32 bytes is
    // enough for each value derived here.
    Bytes ikm = hmac(prk_key, concat({ text_bytes("WebPush: info"), browser.public_octets(), as_public, Bytes { 1 } }));
    // Second round, salted with the header's salt. The same prk yields key and nonce, kept apart
    // by their info strings and cut to the 16 and 12 bytes AES-128-GCM takes.
    Bytes prk = hmac(salt, ikm);
    Bytes cek = hmac(prk, concat({ text_bytes("Content-Encoding: aes128gcm"), Bytes { 1 } }));
    cek.resize(16);
    // The nonce is used as derived, which holds for the first record only: later ones mix in their
    // sequence number. The whole ciphertext is therefore read as a single record.
    Bytes nonce = hmac(prk, concat({ text_bytes("Content-Encoding: nonce"), Bytes { 1 } }));
    nonce.resize(12);

    // The tag is the last 16 bytes. It is copied out before the ciphertext is shortened, or it
    // would be decrypted as data.
    Bytes tag(ciphertext.end() - 16, ciphertext.end());
    ciphertext.resize(ciphertext.size() - 16);
    Bytes plain(ciphertext.size());
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    EVP_DecryptInit_ex(c, EVP_aes_128_gcm(), nullptr, cek.data(), nonce.data());
    EVP_DecryptUpdate(c, plain.data(), &len, ciphertext.data(), int(ciphertext.size()));
    // The expected tag has to be set before the final call, because that is where GCM compares it.
    // Until it returns 1, the bytes in plain are unverified.
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    bool ok = EVP_DecryptFinal_ex(c, plain.data() + len, &fin) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!ok)
        return "<tag mismatch>";
    // The last record ends in 0x02, then any zero padding.
    while (!plain.empty() && plain.back() == 0)
        plain.pop_back();
    // Zero padding is already stripped, so the last byte must be the delimiter 2, which marks the
    // final record. For example, h i 2 0 0 becomes h i 2 and then "hi".
    if (plain.empty() || plain.back() != 2)
        return "<no delimiter>";
    plain.pop_back();
    return std::string(plain.begin(), plain.end());
}

// RFC 8292: "vapid t=<JWT>, k=<key>"; the signature checks against k, the claims are right.
std::string vapid_problem(const std::string& authorization, const std::string& audience, const std::string& public_key)
{
    // Gives an empty string when everything holds and otherwise the first problem found, so a test
    // that compares with "" prints the reason.
    auto t = authorization.find("vapid t=");
    auto k = authorization.find(", k=");
    if (t != 0 || k == std::string::npos)
        return "not a vapid header: " + authorization;
    // 8 is the length of "vapid t=" and 4 that of ", k=", so the token and the key come out
    // without their labels.
    std::string jwt = authorization.substr(8, k - 8);
    std::string key = authorization.substr(k + 4);
    if (key != public_key)
        return "k is not the server's key";
    // The first and last dots split the token in three. With a single dot, as in a.b, both
    // searches find the same one and the token is refused.
    auto dot1 = jwt.find('.'), dot2 = jwt.rfind('.');
    if (dot1 == std::string::npos || dot1 == dot2)
        return "not a JWT";
    Bytes header_bytes = from_base64url(jwt.substr(0, dot1)).value();
    Bytes claims_bytes = from_base64url(jwt.substr(dot1 + 1, dot2 - dot1 - 1)).value();
    // With exceptions switched off, bad JSON becomes a discarded value, which is not an object and
    // so is caught by the check below.
    auto header = nlohmann::json::parse(std::string(header_bytes.begin(), header_bytes.end()), nullptr, false);
    auto claims = nlohmann::json::parse(std::string(claims_bytes.begin(), claims_bytes.end()), nullptr, false);
    if (!header.is_object() || !claims.is_object())
        return "the JWT's parts are not JSON objects";
    if (header.value("alg", "") != "ES256")
        return "alg is not ES256";
    if (claims.value("aud", "") != audience)
        return "aud " + claims.value("aud", "") + " is not " + audience;
    std::int64_t exp = claims.value("exp", std::int64_t(0));
    std::int64_t now = std::time(nullptr);
    // The token must still be valid and must not run for more than 24 hours, the longest RFC 8292
    // allows.
    if (exp <= now || exp > now + 24 * 3600)
        return "exp is not within 24 hours";
    if (claims.value("sub", "").rfind("mailto:", 0) != 0)
        return "sub is not a mailto: contact";

    // ES256 puts the signature in the token as r and s, 32 bytes each, while OpenSSL verifies the
    // DER form, so the two numbers are packed into an ECDSA_SIG and encoded again.
    Bytes raw = from_base64url(jwt.substr(dot2 + 1)).value();
    if (raw.size() != 64)
        return "the signature is not 64 bytes";
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // set0 hands both numbers over to sig, so freeing sig frees them too.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    int der_len = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_PKEY* verifier = p256_public(from_base64url(key).value());
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // What is signed is the text of the first two parts with the dot between them, still in
    // base64url: for a.b.c it is a.b.
    std::string input = jwt.substr(0, dot2);
    bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, verifier) == 1
        && EVP_DigestVerify(md, der, std::size_t(der_len), reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(verifier);
    OPENSSL_free(der);
    return ok ? "" : "the signature does not verify";
}

// A push service on loopback: TLS, one request per connection; /gone/... answers 410.
class PushEndpoint {
public:
    // Header names are stored in lower case, so tests must look them up that way.
    struct Request {
        std::string path;
        std::map<std::string, std::string> headers;
        Bytes body;
    };

    PushEndpoint(const fs::path& cert, const fs::path& key)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(m_ctx, cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_ctx, key.c_str(), SSL_FILETYPE_PEM);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; getsockname then reads which, since
        // url and origin need it.
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // The thread starts last, when the TLS context, the listener and the port are all set.
        m_thread = std::thread([this] { serve(); });
    }
    ~PushEndpoint()
    {
        // The flag is set before the shutdown, which wakes the thread out of a blocking accept.
        // The join must come before the context is freed, because serve may still be busy with a
        // connection that uses it.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    // The VAPID audience is this origin, with scheme, host and port but no path, unlike the
    // endpoint's url.
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    std::vector<Request> requests()
    {
        // Returns a copy made under the lock, since the serving thread may append at the same
        // time.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Connections are served one after another on this thread; a failed accept, as on shutdown,
    // ends it.
    void serve()
    {
        while (!m_stop) {
            int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // Each read gives up after 5 s, so a client that falls silent can't block the thread,
            // and with it the destructor's join, for good.
            timeval timeout { 5, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            // A client that breaks off the handshake, for instance because it rejects the
            // certificate, leaves no entry in m_requests.
            if (SSL_accept(ssl) == 1)
                answer(ssl);
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
    }
    void answer(SSL* ssl)
    {
        std::string data;
        char buffer[4096];
        std::size_t head_end;
        // Reads until the blank line that ends the headers. The last read may already hold the
        // start of the body, which is kept in data for later.
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                return;
            data.append(buffer, std::size_t(n));
        }
        Request request;
        std::istringstream head(data.substr(0, head_end));
        std::string line, method;
        std::getline(head, line);
        std::istringstream(line) >> method >> request.path;
        while (std::getline(head, line)) {
            // getline drops only the newline. The last header line has no carriage return, since
            // the cut at head_end removed it, so the character is checked first.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            // Header names are case-insensitive in HTTP; in lower case, one lookup finds them
            // however the sender wrote them.
            for (auto& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        std::size_t length = std::stoul(request.headers.count("content-length") ? request.headers["content-length"] : "0");
        // The body starts 4 bytes after head_end, past the blank line; the loop below reads only
        // what is still missing from Content-Length.
        std::string body = data.substr(head_end + 4);
        while (body.size() < length) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                return;
            body.append(buffer, std::size_t(n));
        }
        request.body.assign(body.begin(), body.end());
        // Worked out before the push_back, because the move takes the path away from request.
        const bool gone = request.path.rfind("/gone/", 0) == 0;
        {
            // Stored before the reply goes out, so once a sender has its answer, requests() is
            // sure to include it.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(request));
        }
        // Connection: close matches the single request served per connection.
        std::string reply = gone ? "HTTP/1.1 410 Gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                 : "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, reply.data(), int(reply.size()));
    }

    SSL_CTX* m_ctx { nullptr };
    int m_listener { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    // Guards m_requests, which the serving thread writes and the test reads.
    std::mutex m_mutex;
    std::vector<Request> m_requests;
};

TEST(WebPush, SubscriptionsAreCheckedAndKeptPerMunicipality)
{
    TempDir state;
    PushSubscriptions store(state.path());
    Browser browser;
    const std::string good = nlohmann::json { { "endpoint", "https://push.example/send/abc" },
        { "keys", { { "p256dh", base64url(browser.public_octets()) }, { "auth", base64url(browser.auth) } } } }
                                 .dump();
    auto parsed = PushSubscriptions::parse(good);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->endpoint, "https://push.example/send/abc");

    struct Bad {
        std::string json;
        const char* why;
    };
    // The labels name the reason for each refusal. "AAAA" decodes to only 3 bytes, far from a
    // P-256 point, and the 9000 spaces before {} are legal JSON whitespace, so that text isn't
    // refused for its syntax.
    const Bad bad[] = {
        { "not json", "not JSON" },
        { R"({"endpoint": "http://push.example/x", "keys": {"p256dh": ")" + base64url(browser.public_octets()) + R"(", "auth": "KioqKioqKioqKioqKioqKg"}})", "plain http" },
        { R"({"endpoint": "https://push.example/x", "keys": {"p256dh": "AAAA", "auth": "KioqKioqKioqKioqKioqKg"}})", "short key" },
        { R"({"endpoint": "https://push.example/x", "keys": {"p256dh": ")" + base64url(browser.public_octets()) + R"(", "auth": "KioqKg"}})", "short auth" },
        { R"({"endpoint": "https://push.example/x"})", "no keys" },
        { std::string(9000, ' ') + "{}", "too long" },
    };
    for (const auto& b : bad)
        EXPECT_FALSE(PushSubscriptions::parse(b.json)) << b.why;

    ASSERT_TRUE(store.add("2", parsed.value()));
    ASSERT_TRUE(store.add("2", parsed.value())); // the same endpoint again replaces it
    EXPECT_EQ(store.list("2").size(), 1u);
    EXPECT_TRUE(store.list("3").empty());
    // A number like ../2 would name a folder outside the store's own if it were used as part of a
    // path.
    EXPECT_FALSE(store.add("../2", parsed.value())) << "a municipality number is digits only";
    EXPECT_FALSE(store.add("", parsed.value()));
    EXPECT_TRUE(store.remove("2", parsed->endpoint));
    // Removing twice tells the two results apart: true when something was removed, false when the
    // endpoint was no longer there.
    EXPECT_FALSE(store.remove("2", parsed->endpoint));
    EXPECT_TRUE(store.list("2").empty());
    // Nothing was written beside the state folder's own push/.
    for (auto& entry : fs::directory_iterator(state.path()))
        EXPECT_EQ(entry.path().filename(), "push");
}

TEST(WebPush, PushSubscribeKeepsTheBrowsersSubscriptionInTheStateFolderOnly)
{
    TempDir state;
    Browser browser;
    const std::string subscription = nlohmann::json { { "endpoint", "https://push.example/send/xyz" },
        { "keys", { { "p256dh", base64url(browser.public_octets()) }, { "auth", base64url(browser.auth) } } } }
                                         .dump();
    // The action goes both in the query and in the form; the municipality and the JSON only in the
    // form.
    auto subscribe = [&](httplib::Client& client, const std::string& idcomune, const std::string& json) {
        return client.Post("/APP/manager.php?action=PUSH_SUBSCRIBE",
            httplib::Params { { "action", "PUSH_SUBSCRIBE" }, { "idcomune", idcomune }, { "subscription", json } });
    };

    {
        // Without a state folder the service keeps nothing, and says so.
        ContentServer server(demo_dir());
        int port = server.start();
        ASSERT_GT(port, 0);
        httplib::Client client("127.0.0.1", port);
        auto answer = subscribe(client, "2", subscription);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 503);
    }

    ContentServer server(demo_dir());
    // The same service, now with a state folder set before it starts, answers 201 where the one
    // above answered 503.
    server.set_state_dir(state.path());
    int port = server.start();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto answer = subscribe(client, "2", subscription);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
    EXPECT_FALSE(answer->has_header("X-Guida-Document")) << "a cache in front must never keep it";

    // The first two rows have a known municipality and a bad subscription and expect 400. The last
    // two have a good subscription and a municipality the content lacks, and expect 404.
    struct Bad {
        std::string idcomune, json;
        int status;
    };
    const Bad bad[] = {
        { "2", "{}", 400 },
        { "2", R"({"endpoint":"http://10.0.0.1/x","keys":{"p256dh":"AAAA","auth":"AAAA"}})", 400 },
        { "77", subscription, 404 },
        { "../2", subscription, 404 },
    };
    for (const auto& b : bad) {
        auto refused = subscribe(client, b.idcomune, b.json);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, b.status) << b.idcomune << " " << b.json;
    }

    // A separate store on the same folder sees what the server wrote to disk. One entry means that
    // the refused requests added nothing to municipality 2.
    PushSubscriptions stored(state.path());
    auto list = stored.list("2");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].endpoint, "https://push.example/send/xyz");
    EXPECT_EQ(list[0].p256dh, base64url(browser.public_octets()));
    // One file in the state folder, and nothing in the content folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(state.path() / "push" / "2"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(demo_dir() / "push"));
    EXPECT_FALSE(fs::exists(demo_dir() / "2" / "push"));
}

TEST(WebPush, TheCommandSendsAVapidSignedEncryptedMessageAndDropsWhatIsGone)
{
    TempDir dir;
    const fs::path root = dir.path();
    // Makes a self-signed P-256 certificate for one day. The address is given as a subjectAltName
    // because TLS clients match an IP address against that, not against the common name.
    ChildProcess openssl("/usr/bin/openssl",
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", (root / "key.pem").string(), "-out",
            (root / "cert.pem").string() },
        root / "openssl.txt");
    // The endpoint loads both files in its constructor, so openssl must have finished first.
    ASSERT_EQ(openssl.wait(std::chrono::seconds(30)), 0);
    PushEndpoint endpoint(root / "cert.pem", root / "key.pem");

    const fs::path state = root / "state";
    // Both have the same auth bytes, so when gone fails to read kept's message below, the key pair
    // alone makes the difference.
    Browser kept, gone;
    PushSubscriptions store(state);
    ASSERT_TRUE(store.add("2", kept.subscription(endpoint.url("/send/kept"))));
    // The endpoint answers 410 for this path, so this subscription is the one the command should
    // drop.
    ASSERT_TRUE(store.add("2", gone.subscription(endpoint.url("/gone/old"))));

    const std::string server = std::string(GUIDA_BINARY_DIR) + "/server/guida-server";
    // Run before the push, so that the key printed here can be compared with the k the push sends;
    // both commands use the same state folder.
    ChildProcess key_command(server, { "push-key", "--state", state.string() });
    const std::string public_key = key_command.read_line();
    ASSERT_EQ(key_command.wait(), 0);
    // 65 bytes are an uncompressed P-256 point: the 0x04 prefix and two coordinates of 32.
    ASSERT_EQ(from_base64url(public_key).value().size(), 65u);
    EXPECT_EQ(fs::status(state / "vapid-key.pem").permissions() & fs::perms::others_read, fs::perms::none);

    // The self-signed certificate is its own issuer, so passing it as --ca lets the command verify
    // the endpoint.
    ChildProcess push(server,
        { "push", "--content", (fs::path(GUIDA_SOURCE_DIR) / "content/demo").string(), "--state", state.string(), "--title",
            "Mercatino di Natale", "--body", "Domani in piazza dalle 10", "--scheda", "eventi/mercatino", "--ca",
            (root / "cert.pem").string() },
        root / "push.txt");
    const std::string summary = push.read_all(std::chrono::seconds(30));
    ASSERT_EQ(push.wait(std::chrono::seconds(30)), 0) << summary;
    // The 201 counts as sent and the 410 as removed, not as failed.
    EXPECT_NE(summary.find("municipality 2: 1 sent, 1 removed, 0 failed"), std::string::npos) << summary;

    auto requests = endpoint.requests();
    // The gone endpoint was contacted too, and its request is checked for the same headers and
    // signature as the other.
    ASSERT_EQ(requests.size(), 2u);
    for (auto& request : requests) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.headers["content-encoding"], "aes128gcm");
        EXPECT_FALSE(request.headers["ttl"].empty());
        EXPECT_EQ(vapid_problem(request.headers["authorization"], endpoint.origin(), public_key), "");
        if (request.path == "/send/kept") {
            // On failure decrypt returns a marker such as <no delimiter>, which isn't JSON, so the
            // next check fails and prints it.
            auto message = nlohmann::json::parse(decrypt(kept, request.body), nullptr, false);
            ASSERT_TRUE(message.is_object()) << decrypt(kept, request.body);
            EXPECT_EQ(message.value("title", ""), "Mercatino di Natale");
            EXPECT_EQ(message.value("body", ""), "Domani in piazza dalle 10");
            EXPECT_EQ(message.value("scheda", ""), "eventi/mercatino");
            // Another browser's keys read nothing of it.
            EXPECT_EQ(decrypt(gone, request.body), "<tag mismatch>");
        }
    }
    // The 410 removed its subscription; the other stays.
    auto left = store.list("2");
    // The command ran as another process, so this list must reflect the files it changed and not
    // what the store was given earlier.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].endpoint, endpoint.url("/send/kept"));
}

}
}
