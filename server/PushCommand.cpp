/*
 * Runs the push and push-key commands: it reads the options, gets the key kept in the state
 * directory, then prints its public half or sends a message. Both commands need the state
 * directory and the key, so those steps come before they part. For push, the municipalities come
 * from --comune or from the folders of the subscription store, and each gets a contact, one
 * send_push call and a printed line. The exit status is 0 when nothing failed, 1 for a failure and
 * 2 for wrong usage.
 */
#include "server/PushCommand.h"

#include "server/PushSender.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace guida {

namespace {

constexpr const char* Usage =
    "usage: guida-server push --content DIR [--state DIR] --title T --body B [--scheda FOLDER]\n"
    "                         [--comune N] [--subject mailto:ADDRESS] [--ca FILE]\n"
    "       guida-server push-key [--state DIR]\n"
    "--state defaults to $STATE_DIRECTORY (set by systemd's StateDirectory=).\n";

// Returns the exit status, so callers can report and leave in one statement. An empty problem
// prints the usage text alone.
int usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "guida-server: %s\n", problem.c_str());
    std::fputs(Usage, stderr);
    return 2;
}

// The municipality's contact from its settings document, for the push services' "sub".
std::string contact_of(const std::string& content, const std::string& idcomune)
{
    std::ifstream in(content + "/" + idcomune + "/config_comune.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON gives a discarded value that is neither array nor object. A
    // missing file reads as empty text and ends the same way, with an empty contact.
    auto root = nlohmann::json::parse(text.str(), nullptr, false);
    const nlohmann::json* record = nullptr;
    // Two shapes are accepted: an array, whose first element is the record, as in [{"email":
    // ...}], or an object, whose first value in key order is, as in {"1": {"email": ...}}.
    if (root.is_array() && !root.empty())
        record = &root[0];
    else if (root.is_object() && !root.empty())
        record = &root.begin().value();
    if (record && record->is_object()) {
        auto email = record->find("email");
        if (email != record->end() && email->is_string() && !email->get<std::string>().empty())
            return "mailto:" + email->get<std::string>();
    }
    return {};
}

}

int run_push_command(int argc, char** argv)
{
    const std::string command = argv[0];
    std::string content, state, title, body, scheda, comune, subject, ca;
    // Read before the options so that --state overrides it.
    if (const char* env = std::getenv("STATE_DIRECTORY"))
        state = env;
    // These flags tell an option that was not given from one given as an empty string, which is
    // accepted.
    bool have_title = false, have_body = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Tested before the check for a value, since help is the one option that takes none.
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return usage(arg + " needs a value");
        std::string value = argv[++i];
        if (arg == "--content")
            content = value;
        else if (arg == "--state")
            state = value;
        else if (arg == "--title")
            title = value, have_title = true;
        else if (arg == "--body")
            body = value, have_body = true;
        else if (arg == "--scheda")
            scheda = value;
        else if (arg == "--comune")
            comune = value;
        else if (arg == "--subject")
            subject = value;
        else if (arg == "--ca")
            ca = value;
        else
            return usage("unknown option " + arg);
    }
    // An empty state would turn the key's path into /vapid-key.pem, at the root of the file
    // system.
    if (state.empty())
        return usage(command + " needs --state DIR");
    auto key = VapidKey::load_or_create(state + "/vapid-key.pem");
    if (!key) {
        std::fprintf(stderr, "guida-server: %s\n", key.error().c_str());
        return 1;
    }
    if (command == "push-key") {
        std::printf("%s\n", key->public_key().c_str());
        return 0;
    }
    if (content.empty() || !have_title || !have_body)
        return usage("push needs --content, --title and --body");
    // The number becomes a folder name in paths, so it is checked before use.
    if (!comune.empty() && !is_municipality_number(comune))
        return usage("--comune takes a number");

    PushSubscriptions subscriptions(state);
    std::vector<std::string> municipalities;
    if (!comune.empty()) {
        municipalities.push_back(comune);
    } else {
        // A store folder that cannot be opened sets ec and skips the loop: nothing is sent and the
        // command ends with 0. Entries whose names are not numbers are passed over.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(subscriptions.folder(), ec), end; !ec && it != end; it.increment(ec))
            if (is_municipality_number(it->path().filename().string()))
                municipalities.push_back(it->path().filename().string());
    }

    PushReport total;
    for (const auto& id : municipalities) {
        PushSendOptions options;
        // Without --subject the contact differs by municipality, so it is looked up inside the
        // loop.
        options.subject = subject.empty() ? contact_of(content, id) : subject;
        options.ca_file = ca;
        options.log = [](const std::string& line) { std::fprintf(stderr, "guida-server: %s\n", line.c_str()); };
        if (options.subject.empty()) {
            std::fprintf(stderr, "guida-server: municipality %s has no email in config_comune.json: give --subject\n", id.c_str());
            return 1;
        }
        PushReport report = send_push(subscriptions, id, key.value(), { title, body, scheda }, options);
        std::printf("municipality %s: %d sent, %d removed, %d failed\n", id.c_str(), report.sent, report.removed, report.failed);
        total.sent += report.sent;
        total.removed += report.removed;
        total.failed += report.failed;
    }
    // Removed subscriptions do not count as failures: 5 sent, 2 removed and 0 failed exits with 0.
    return total.failed ? 1 : 0;
}

}
