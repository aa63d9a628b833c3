/*
 * Reads a fault rule from its text form, writes one back for logs and tests requests against it.
 * parse() walks the text item by item and stops at the first item it can't accept, returning an
 * error instead of a half-filled rule. matches() looks only at the two targets, so counting hits
 * against times is left to the caller.
 */
#include "server/FaultRule.h"

#include <charconv>

namespace guida {

namespace {

// The whole text has to be the number: "12x" stops short of the end and an out-of-range value sets
// ec, so both give nullopt. A minus sign passes, so callers check the sign.
std::optional<int> parse_int(std::string_view text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc {} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Rules written by hand in a shell often carry spaces ("action=GET_LINGUE, status=500"): they
// are read as meant rather than kept in a key or value that then never matches.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}

engine::Result<FaultRule> FaultRule::parse(std::string_view spec)
{
    FaultRule rule;
    std::string_view rest = spec;
    // Trimming first lets the body test below see its key at the very start. Text that is empty or
    // blank leaves the default rule, which matches every request.
    while (!(rest = trimmed(rest)).empty()) {
        std::string_view item = rest;
        auto comma = rest.find(',');
        // Checked before the cut at the comma: in "status=500,body=a,b" the first turn takes
        // "status=500" and the second takes "body=a,b" whole.
        bool is_body = rest.starts_with("body=") || rest.starts_with("body =");
        if (is_body || comma == std::string_view::npos) {
            rest = {};
        } else {
            item = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        }
        item = trimmed(item);
        if (item.empty())
            continue;

        // Only the first '=' splits, so a value may contain more of them.
        auto eq = item.find('=');
        std::string_view key = trimmed(item.substr(0, eq));
        std::string_view value = eq == std::string_view::npos ? std::string_view {} : item.substr(eq + 1);
        // A body is taken as written; every other value without its surrounding spaces.
        if (key != "body")
            value = trimmed(value);
        // Tells "path=" (empty value, accepted) from "path" (refused). A flag given a value, such
        // as "silence=1", matches no branch and ends as an unknown key.
        bool has_value = eq != std::string_view::npos;

        if (key == "silence" && !has_value) {
            rule.mode = FaultMode::Silence;
        } else if (key == "close_mid_body" && !has_value) {
            rule.mode = FaultMode::CloseMidBody;
        } else if (!has_value) {
            return engine::Error { "fault: '" + std::string(item) + "' needs a value" };
        } else if (key == "action") {
            rule.action = value;
        } else if (key == "path") {
            rule.path = value;
        } else if (key == "body") {
            // "body=" alone sets an empty body, which is not the same as no override.
            rule.body = std::string(value);
        } else if (key == "status" || key == "delay_ms" || key == "times" || key == "trickle_bps") {
            auto number = parse_int(value);
            if (!number || *number < 0)
                return engine::Error { "fault: " + std::string(key) + " wants a whole number, not '" + std::string(value) + "'" };
            if (key == "status") {
                if (*number < 100 || *number > 599)
                    return engine::Error { "fault: status " + std::string(value) + " is not an HTTP status" };
                rule.status = *number;
            } else if (key == "delay_ms") {
                rule.delay_ms = *number;
            } else if (key == "trickle_bps") {
                // Zero in the field means no throttling, so it can't be asked for as a rate.
                if (*number == 0)
                    return engine::Error { "fault: trickle_bps wants at least 1 byte a second" };
                rule.trickle_bps = *number;
            } else {
                rule.times = *number;
            }
        } else {
            return engine::Error { "fault: unknown key '" + std::string(key) + "'" };
        }
    }
    return rule;
}

std::string FaultRule::describe() const
{
    std::string text;
    auto add = [&](std::string item) {
        if (!text.empty())
            text += ',';
        text += item;
    };
    if (!action.empty())
        add("action=" + action);
    if (!path.empty())
        add("path=" + path);
    if (status)
        add("status=" + std::to_string(*status));
    // Fields at their defaults are left out, so a default rule gives an empty string.
    if (delay_ms)
        add("delay_ms=" + std::to_string(delay_ms));
    if (!gate.empty())
        add("gate=" + gate);
    if (trickle_bps)
        add("trickle_bps=" + std::to_string(trickle_bps));
    if (times)
        add("times=" + std::to_string(times));
    if (mode == FaultMode::Silence)
        add("silence");
    if (mode == FaultMode::CloseMidBody)
        add("close_mid_body");
    // Goes last because parse() takes everything after "body=" as the body, commas included.
    if (body)
        add("body=" + *body);
    return text;
}

bool FaultRule::matches(std::string_view request_path, std::string_view request_action) const
{
    // An empty target restricts nothing; when both are set, both have to match.
    if (!action.empty() && action != request_action)
        return false;
    if (!path.empty()) {
        if (path.ends_with('*')) {
            if (!request_path.starts_with(std::string_view(path).substr(0, path.size() - 1)))
                return false;
        } else if (path != request_path) {
            return false;
        }
    }
    return true;
}

}
