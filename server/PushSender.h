// Sends one notification to every browser subscribed to a municipality, through their push
// services, one request at a time with bounded time-outs. A subscription whose endpoint
// answers 404 or 410 (the browser unsubscribed, or the subscription expired) is removed.
#pragma once

#include "server/PushSubscriptions.h"

#include <functional>
#include <string>

namespace guida {

struct PushMessage {
    std::string title;
    std::string body;
    std::string scheda; // a card's folder the notification opens; empty for the default
};

struct PushReport {
    int sent { 0 };
    int removed { 0 };
    int failed { 0 };
};

struct PushSendOptions {
    std::string subject;     // the sender's contact for the push services: mailto: or https:
    std::string ca_file;     // extra certificate authorities (tests); empty: the system's
    long timeout_seconds { 30 };
    long ttl_seconds { 86400 }; // how long a push service may hold a message for an offline phone
    std::function<void(const std::string&)> log;
};

// The JSON text a notification carries: {"title", "body"[, "scheda"]}.
std::string push_payload(const PushMessage& message);

PushReport send_push(PushSubscriptions& subscriptions, std::string_view idcomune, const VapidKey& key,
    const PushMessage& message, const PushSendOptions& options);

}
