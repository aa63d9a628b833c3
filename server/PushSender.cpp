/*
 * Delivers one message to the subscriptions of a municipality with blocking POST requests.
 * send_push builds the payload once, then for each subscription encrypts it, gets an authorization
 * for that endpoint and hands both to post. The status that comes back decides whether the
 * subscription counts as sent, is removed from the store or counts as failed. A failure is logged
 * and the loop goes on to the next subscription.
 */
#include "server/PushSender.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <ctime>

namespace guida {

// The strings must be UTF-8, because dump() throws on other bytes. An empty scheda leaves its key
// out altogether.
std::string push_payload(const PushMessage& message)
{
    nlohmann::json payload = { { "title", message.title }, { "body", message.body } };
    if (!message.scheda.empty())
        payload["scheda"] = message.scheda;
    return payload.dump();
}

namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Returning the full count tells curl the data was taken; a smaller one would abort the transfer.
// Without a callback curl would write the answer to stdout.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The status of one POST, or 0 when it did not get an answer.
long post(const std::string& endpoint, const Bytes& body, const std::vector<std::string>& headers,
    const PushSendOptions& options, std::string& error)
{
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        error = "curl could not start";
        return 0;
    }
    std::unique_ptr<curl_slist, SlistFree> list;
    curl_slist* raw = nullptr;
    for (const auto& h : headers)
        raw = curl_slist_append(raw, h.c_str());
    // curl keeps a pointer to these headers and does not copy them, so the list must live until
    // the transfer ends. From here each return frees it.
    list.reset(raw);
    curl_easy_setopt(curl.get(), CURLOPT_URL, endpoint.c_str());
    // The endpoint came from a browser: https only, no redirects elsewhere.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // curl does not copy the body either. The size is given explicitly because encrypted bytes may
    // contain a NUL, where curl would otherwise stop.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, options.timeout_seconds);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    // Keeps curl from using signals for its time-outs, which would disturb a program with threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
    if (!options.ca_file.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.ca_file.c_str());
    CURLcode code = curl_easy_perform(curl.get());
    // An HTTP error such as 404 is still CURLE_OK here, as CURLOPT_FAILONERROR is not set; this
    // branch is for transfers that broke down.
    if (code != CURLE_OK) {
        error = curl_easy_strerror(code);
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}

PushReport send_push(PushSubscriptions& subscriptions, std::string_view idcomune, const VapidKey& key,
    const PushMessage& message, const PushSendOptions& options)
{
    auto log = [&](const std::string& line) {
        if (options.log)
            options.log(line);
    };
    PushReport report;
    const std::string payload = push_payload(message);
    // Twelve hours from now, within the 24 hours the VAPID standard allows. It is computed once,
    // so a long run uses up part of that time.
    const std::int64_t expires = std::int64_t(std::time(nullptr)) + 12 * 3600;
    // list returns a finished vector, so removing a subscription's file inside the loop does not
    // disturb the iteration.
    for (const auto& subscription : subscriptions.list(idcomune)) {
        auto body = encrypt_for(subscription, payload);
        auto authorization = key.authorization(subscription.endpoint, options.subject, expires);
        // Either error means no request is made; the subscription stays stored.
        if (!body || !authorization) {
            ++report.failed;
            log("push: " + subscription.endpoint + ": " + (body ? authorization.error() : body.error()));
            continue;
        }
        std::string error;
        long status = post(subscription.endpoint, body.value(),
            { "Authorization: " + authorization.value(), "Content-Encoding: aes128gcm", "Content-Type: application/octet-stream",
                "TTL: " + std::to_string(options.ttl_seconds), "Urgency: normal" },
            options, error);
        if (status >= 200 && status < 300) {
            ++report.sent;
        } else if (status == 404 || status == 410) {
            subscriptions.remove(idcomune, subscription.endpoint);
            ++report.removed;
            log("push: " + subscription.endpoint + " answered " + std::to_string(status) + ": subscription removed");
        } else {
            // Other answers, such as 429 or 500, leave the subscription in place for a later run.
            // Status 0 means no answer came, so curl's own text is logged.
            ++report.failed;
            log("push: " + subscription.endpoint + ": " + (status ? "status " + std::to_string(status) : error));
        }
    }
    return report;
}

}
