/*
 * Serves a content folder over HTTP: JSON documents chosen by an action field, static files with
 * validators and ranges, two disclaimer pages and, when set, a web app. Requests enter serve(),
 * which has route() build an Answer, lets a matching fault rule delay, change or withhold it,
 * picks how the body is sent and records the request. The pre-routing handler, serve() and the
 * logger share a per-thread context, so they must run on one thread. start() and stop() exclude
 * each other through run_mutex, and stop() wakes waiting handlers before it shuts the server down.
 */
#include "server/ContentServer.h"

#include "server/PushSubscriptions.h"

#include "server/ContentPaths.h"
#include "server/EventLoopServer.h"
#include "server/DocumentCache.h"
#include "server/DocumentForm.h"
#include "server/FramedRequest.h"
#include "server/HttpCaching.h"
#include "server/WebAppFiles.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace guida {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Document {
    std::string_view action;
    std::string_view file;
};

// The documents a client can ask for. The action is matched exactly and the file name comes from
// this table, so a request cannot name a file of its own in a municipality's folder.
constexpr Document documents[] = {
    { "GET_STRUTTURA", "struttura_comune.json" },
    { "GET_LINGUE", "lingue.json" },
    { "GET_INTERFACE_TEXTS", "home_interface.json" },
    { "GET_HOME_GALLERY", "home_gallery.json" },
    { "GET_HOME_LINKS", "links.json" },
    { "GET_COMUNI", "config_comune.json" },
};

constexpr std::string_view manager_path = "/APP/manager.php";
// The closing slash matters: route() cuts the prefix off and the rest must be relative.
// "/APP/DATA/img/a.png" leaves "img/a.png", while "/APP/DATA//a.png" leaves "/a.png", which
// resolve_inside() refuses, giving 403.
constexpr std::string_view data_prefix = "/APP/DATA/";
constexpr std::string_view pages_prefix = "/pages/";
constexpr std::string_view policy_path = "/APP/Disclaimer/Policy.php";
constexpr std::string_view accessibility_path = "/APP/Disclaimer/Accessibilita.php";
constexpr std::string_view probe_path = "/probe";
constexpr const char* plain_text = "text/plain; charset=utf-8";
constexpr const char* html_text = "text/html; charset=utf-8";

// Several functions fill this by position, so a field inserted or moved here changes what their
// braces mean. The document view points into the documents table, which lives as long as the
// process.
struct Answer {
    int status { 200 };
    std::string type { plain_text };
    std::string body;
    httplib::Headers headers;
    // The same body compressed, for a client that accepts gzip; null when it goes as it is.
    std::shared_ptr<const std::string> gzipped;
    // For a document of manager.php: its file name, and whether the body is of its form.
    std::string_view document;
    bool of_its_form { false };
};

Answer text_answer(int status, std::string body) { return { status, plain_text, std::move(body) }; }

// What a handler knows about the request it is serving, for the logger that runs on the same
// worker thread after the answer has been written.
struct RequestContext {
    Clock::time_point start {};
    bool started { false };
    bool recorded { false };
    RequestRecord record;
};
thread_local RequestContext t_request;

std::optional<std::string> read_file(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Only the input stream is tested: inserting an empty file's buffer sets the fail bit of out,
    // and an empty file is a valid result here.
    if (in.bad())
        return std::nullopt;
    return std::move(out).str();
}

// from must not be empty, since an empty text is found at every position and the loop would not
// end. The search resumes after the inserted text, so a replacement that contains from is not
// replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string html_escape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A form field of a URL-encoded or multipart post (or of the query string).
std::optional<std::string> form_field(const httplib::Request& req, const std::string& name)
{
    if (req.has_param(name))
        return req.get_param_value(name);
    if (req.has_file(name))
        return req.get_file_value(name).content;
    return std::nullopt;
}

// The app's own test of an answer: white space trimmed, it opens and closes with the same kind of
// bracket, and the whole text is longer than 10 UTF-16 code units.
bool passes_validity_test(std::string_view text)
{
    std::size_t units = 0;
    // Counts UTF-16 units from UTF-8 bytes: a continuation byte adds 0, a lead byte 1, and one
    // from 0xF0 up adds 2 for its surrogate pair. Outer white space counts too. {"ok":true} has 11
    // units and passes, {"a":true} has 10 and fails.
    for (unsigned char c : text)
        units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t first = 0, last = text.size();
    while (first < last && space(text[first]))
        ++first;
    while (last > first && space(text[last - 1]))
        --last;
    if (units <= 10 || last - first < 2)
        return false;
    return (text[first] == '{' && text[last - 1] == '}') || (text[first] == '[' && text[last - 1] == ']');
}

// Checks characters and length, not structure. The set covers names, IPv4, a port and bracketed
// IPv6, and leaves out slashes, quotes and spaces, because the value ends up inside links given to
// clients.
bool is_sane_host(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

}

// The lock order is run_mutex first, then mutex. base_url(), take_fault(), pause(), pass_gate()
// and record() lock mutex themselves, so they must not be called while it is held. Faults, gates
// and records survive a stop() and a later start().
struct ContentServer::State {
    fs::path content_dir;
    std::unique_ptr<WebAppFiles> web_app;
    // Zero point of the times in the request records. It is fixed when the State is made, not at
    // start(), so records from before and after a restart share one time line.
    Clock::time_point made { Clock::now() };

    double since_made(Clock::time_point t) const { return std::chrono::duration<double, std::milli>(t - made).count(); }

    // start() and stop() take this one; the handlers never do.
    std::mutex run_mutex;
    std::unique_ptr<EventLoopServer> http;
    ConnectionLimits limits;
    std::atomic<int> port { 0 };

    // Documents as read and prepared, so that a busy service reads and compresses each version once.
    mutable DocumentCache prepared_documents;
    // The browsers subscribed to notifications; none without a state folder. Set before start().
    std::unique_ptr<PushSubscriptions> subscriptions;

    mutable std::mutex mutex; // host, faults, records, log mode, stopping
    std::string host;
    std::condition_variable wake;
    bool stopping { false };
    std::vector<FaultRule> faults;
    std::set<std::string> open_gates;
    std::map<std::string, std::size_t> waiting;
    std::vector<RequestRecord> records;
    RequestLog log { RequestLog::Silent };

    std::string base_url() const
    {
        int p = port.load();
        if (!p)
            return {};
        std::string h;
        {
            std::lock_guard lock(mutex);
            h = host;
        }
        if (h.empty() || h == "0.0.0.0")
            h = "127.0.0.1";
        else if (h == "::")
            h = "[::1]";
        else if (h.find(':') != std::string::npos && h.front() != '[')
            h = "[" + h + "]";
        return "http://" + h + ":" + std::to_string(p);
    }

    // The address a client used to reach us, so the links we hand out work from where it stands.
    // Behind a proxy that ends TLS (deploy/), the scheme is the one it reports.
    std::string service_url(const httplib::Request& req) const
    {
        std::string host_header = req.get_header_value("Host");
        std::string scheme = req.get_header_value("X-Forwarded-Proto") == "https" ? "https://" : "http://";
        if (is_sane_host(host_header))
            return scheme + host_header;
        return base_url();
    }

    // The first matching rule in list order wins, and a counted rule is used up by the call: with
    // times 2 the first hit leaves 1 and the second erases the rule. A rule with times 0 stays
    // until it is replaced or cleared.
    std::optional<FaultRule> take_fault(std::string_view path, std::string_view action)
    {
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (!it->matches(path, action))
                continue;
            FaultRule hit = *it;
            if (it->times > 0 && --it->times == 0)
                faults.erase(it);
            return hit;
        }
        return std::nullopt;
    }

    // Sleeps up to ms, or until stop() begins. False when woken by stop().
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        // wait_for gives the predicate's value: true once stopping is set, even before the call,
        // and false after the full time. Opening a gate notifies the same condition, but the
        // predicate sends this sleeper back to wait. The lock is released meanwhile.
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    // Blocks until open_gate() has been called with this name or stop() begins; a gate already
    // open is passed at once. The count changes under the same lock as the wait, so waiting_at()
    // sees the requests held here.
    void pass_gate(const std::string& name)
    {
        std::unique_lock lock(mutex);
        ++waiting[name];
        wake.wait(lock, [&] { return stopping || open_gates.contains(name); });
        --waiting[name];
    }

    void record(RequestRecord rec)
    {
        std::lock_guard lock(mutex);
        // Bounds the memory of a long run: once full, new records are dropped and the old ones
        // kept until clear_requests().
        if (records.size() < 1'000'000)
            records.push_back(std::move(rec));
    }

    // A browser's subscription to the municipality's notifications: kept in the state folder,
    // answered for that browser alone (no cache in front may keep it).
    Answer subscribe_answer(const httplib::Request& req, const std::string& idcomune) const
    {
        Answer answer;
        answer.headers.emplace("Cache-Control", "no-store");
        std::error_code ec;
        // The first failing condition decides: no store 503, unknown municipality 404, unusable
        // subscription 400, failed add 500. The document answers below report their errors with
        // status 200 instead.
        if (!subscriptions) {
            answer.status = 503;
            answer.body = "ERRORE: notifiche non attive";
        } else if (!is_municipality_number(idcomune) || !fs::is_directory(content_dir / idcomune, ec)) {
            answer.status = 404;
            answer.body = "ERRORE: comune sconosciuto";
        } else if (auto subscription = PushSubscriptions::parse(form_field(req, "subscription").value_or("")); !subscription) {
            answer.status = 400;
            answer.body = "ERRORE: " + subscription.error();
        } else if (auto stored = subscriptions->add(idcomune, subscription.value()); !stored) {
            answer.status = 500;
            answer.body = "ERRORE: " + stored.error();
        } else {
            answer.status = 201;
            answer.type = "application/json";
            answer.body = R"({"ok":true})";
        }
        return answer;
    }

    // Fills rec before the first return, so that a refused request is still recorded and a fault
    // rule can match its action. Errors go out as status 200 with a text starting with ERRORE;
    // of_its_form stays false for them, so serve() does not mark them as valid documents.
    Answer manager_answer(const httplib::Request& req, RequestRecord& rec) const
    {
        auto action = form_field(req, "action");
        auto idcomune = form_field(req, "idcomune");
        rec.action = action.value_or("");
        rec.idcomune = idcomune.value_or("");
        if (!action || !idcomune)
            return text_answer(200, "ERRORE: parametri mancanti");
        if (*action == "PUSH_SUBSCRIBE")
            return subscribe_answer(req, *idcomune);
        const Document* document = nullptr;
        for (auto& d : documents)
            if (d.action == *action)
                document = &d;
        if (!document)
            return text_answer(200, "ERRORE: azione sconosciuta");
        if (!is_municipality_number(*idcomune))
            return text_answer(200, "ERRORE: comune non valido");
        std::error_code ec;
        if (!fs::is_directory(content_dir / *idcomune, ec))
            return text_answer(200, "ERRORE: comune sconosciuto");
        auto prepared = prepared_documents.get(content_dir / *idcomune / std::string(document->file), service_url(req));
        if (!prepared)
            return text_answer(200, "ERRORE: documento non disponibile");
        Answer answer { 200, "application/json", prepared->text, {}, nullptr, document->file, prepared->of_its_form };
        // Caches in front of the service must keep the two forms apart.
        answer.headers.emplace("Vary", "Accept-Encoding");
        // The plain text stays in body even when the compressed form is set, because serve() falls
        // back to it when a fault drops gzipped.
        if (accepts_gzip(req.get_header_value("Accept-Encoding")))
            answer.gzipped = prepared->gzipped;
        return answer;
    }

    // DATA files carry their validators and answer a conditional GET with 304, as a static web
    // server would; the pages of the demo are served plainly.
    Answer file_answer(const fs::path& base, std::string_view relative, const httplib::Request* conditional = nullptr) const
    {
        auto file = resolve_inside(base, relative);
        if (!file)
            return text_answer(403, "Forbidden");
        struct stat info {};
        // conditional is null for the pages, which skip validators and ranges. A folder or a
        // missing file also falls through, and the read_file() after this block turns it into a
        // 404.
        if (conditional && ::stat(file->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            FileValidators v = validators_for(info);
            Answer answer;
            answer.headers.emplace("ETag", v.etag);
            answer.headers.emplace("Last-Modified", v.last_modified);
            // Decided from the stat data alone, so a file the client already holds is not read.
            if (not_modified(v, info.st_mtim.tv_sec, conditional->get_header_value("If-None-Match"),
                    conditional->get_header_value("If-Modified-Since"))) {
                answer.status = 304;
                answer.type = content_type_for(*file);
                return answer;
            }
            auto bytes = read_file(*file);
            if (!bytes)
                return text_answer(404, "Not found");
            answer.type = content_type_for(*file);
            answer.headers.emplace("Accept-Ranges", "bytes");
            std::string size = std::to_string(bytes->size());
            ByteRange range;
            if (conditional->method == "GET")
                range = byte_range(conditional->get_header_value(std::string(FramedRequest::range_field).c_str()),
                    conditional->get_header_value("If-Range"), v, bytes->size());
            switch (range.kind) {
            case ByteRange::Kind::Whole:
                answer.body = std::move(*bytes);
                break;
            case ByteRange::Kind::Part:
                answer.status = 206;
                answer.headers.emplace("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + size);
                // Both ends are inclusive: first 0 and last 99 of a 1000-byte file give "bytes
                // 0-99/1000" and a body of 99 - 0 + 1 = 100 bytes.
                answer.body = bytes->substr(range.first, range.last - range.first + 1);
                break;
            case ByteRange::Kind::Unsatisfiable:
                answer.status = 416;
                answer.type = plain_text;
                answer.headers.emplace("Content-Range", "bytes */" + size);
                answer.body = "Range Not Satisfiable";
                break;
            }
            return answer;
        }
        auto bytes = read_file(*file);
        if (!bytes)
            return text_answer(404, "Not found");
        return { 200, content_type_for(*file), std::move(*bytes), {}, nullptr };
    }

    // Takes nome from the first record, which may be the first element of an array or the first
    // member of an object: [{"nome":"X"}] and {"1":{"nome":"X"}} both give X. Empty when the file,
    // the record or the name is lacking.
    std::string municipality_name(const std::string& id) const
    {
        auto text = read_file(content_dir / id / "config_comune.json");
        if (!text)
            return {};
        // The false argument makes bad JSON yield a discarded value instead of an exception; that
        // is neither array nor object, so the result is empty. ordered_json keeps the file's
        // order, so begin() is the first member as written.
        auto doc = nlohmann::ordered_json::parse(*text, nullptr, false);
        const nlohmann::ordered_json* record = nullptr;
        if (doc.is_array() && !doc.empty() && doc.front().is_object())
            record = &doc.front();
        else if (doc.is_object() && !doc.empty() && doc.begin()->is_object())
            record = &*doc.begin();
        if (record && record->contains("nome") && (*record)["nome"].is_string())
            return (*record)["nome"].get<std::string>();
        return {};
    }

    // A page of the service's disclaimer folder: `file` of the content folder with the
    // municipality's number and name filled in, or a short page of its own when there is none.
    Answer disclaimer_answer(const httplib::Request& req, const char* file, const char* title, const char* body) const
    {
        // title and body must already be HTML, since they go into the built-in page unescaped and
        // the callers pass entities in them. The name comes from a document, so it is escaped in
        // both forms of the page.
        std::string id = req.get_param_value("id");
        if (!is_municipality_number(id))
            return text_answer(404, "Not found");
        std::string name = municipality_name(id);
        if (name.empty())
            name = "n. " + id;
        if (auto page = read_file(content_dir / file)) {
            replace_all(*page, "{{ID}}", id);
            replace_all(*page, "{{NOME}}", html_escape(name));
            return { 200, html_text, std::move(*page), {}, nullptr };
        }
        std::string page = "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width\">"
                           "<title>" + std::string(title) + "</title></head><body>\n<h1>" + title + "</h1>\n"
                           "<p>Comune di " + html_escape(name) + " (" + id + ").</p>\n"
                           "<p>" + body + "</p>\n"
                           "</body></html>\n";
        return { 200, html_text, std::move(page), {}, nullptr };
    }

    static Answer web_app_answer(WebAppAnswer file)
    {
        Answer answer { file.status, file.type, {}, {}, nullptr };
        for (auto& [name, value] : file.headers)
            answer.headers.emplace(name, value);
        if (file.gzipped)
            answer.gzipped = file.body;
        else if (file.body)
            answer.body = *file.body;
        return answer;
    }

    // The script path takes GET and POST alike, since its fields may come either way; the other
    // paths answer GET and HEAD only, and a POST there gets 404. The web app is asked last, so it
    // cannot hide the fixed paths, and when it has no answer the final 404 applies.
    Answer route(const httplib::Request& req, RequestRecord& rec) const
    {
        std::string_view path = req.path;
        bool get = req.method == "GET" || req.method == "HEAD";
        if (path == manager_path)
            return manager_answer(req, rec);
        if (get && path.starts_with(data_prefix))
            return file_answer(content_dir / "DATA", path.substr(data_prefix.size()), &req);
        if (get && path.starts_with(pages_prefix))
            return file_answer(content_dir / "pages", path.substr(pages_prefix.size()));
        if (get && path == probe_path)
            return { 204, plain_text, {}, {}, nullptr };
        if (get && path == policy_path)
            return disclaimer_answer(req, "policy.html", "Informativa sulla privacy",
                "L'app non raccoglie dati personali: scarica soltanto i contenuti pubblici del Comune.");
        if (get && path == accessibility_path)
            return disclaimer_answer(req, "accessibilita.html", "Dichiarazione di accessibilit&agrave;",
                "Il Comune non ha ancora pubblicato la dichiarazione di accessibilit&agrave; di questa app.");
        if (get && web_app)
            if (auto file = web_app->answer(path, req.get_header_value("Accept-Encoding"), req.get_header_value("If-None-Match")))
                return web_app_answer(std::move(*file));
        return text_answer(404, "Not found");
    }

    // The answer is built before the fault is looked up, because a rule may match on the action
    // that route() reads from the form. A faulted request has therefore already had its effects,
    // such as a stored subscription. The record is stored before the body is sent, so end_ms marks
    // when the answer was ready, not its last byte.
    void serve(const httplib::Request& req, httplib::Response& res)
    {
        RequestRecord rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.start_ms = since_made(t_request.started ? t_request.start : Clock::now());
        Answer answer;
        try {
            answer = route(req, rec);
        } catch (const std::exception& e) {
            answer = text_answer(500, std::string("ERRORE: ") + e.what());
        }

        FaultMode mode = FaultMode::Answer;
        int trickle_bps = 0;
        if (auto fault = take_fault(rec.path, rec.action)) {
            rec.fault = fault->describe();
            mode = fault->mode;
            trickle_bps = fault->trickle_bps;
            // Both waits happen after take_fault() has released the lock, the delay first and the
            // gate second. If stop() interrupts them, the request goes on at once with its answer.
            if (fault->delay_ms > 0)
                pause(fault->delay_ms);
            if (!fault->gate.empty())
                pass_gate(fault->gate);
            if (fault->status)
                answer.status = *fault->status;
            if (fault->body) {
                answer.body = *fault->body;
                answer.type = answer.body.starts_with('<') ? html_text : plain_text;
                answer.headers.clear();
            }
            answer.gzipped = nullptr; // a fault's answer goes exactly as the rule says
            if (fault->body)
                answer.of_its_form = !answer.document.empty() && is_document_of_its_form(answer.document, answer.body);
        }

        if (mode == FaultMode::Silence) {
            // Recorded before the hold, so that requests() shows it while the client is still
            // waiting; status 0 is logged as "silent". The 503 is set only after silence_hold_ms
            // or when stop() begins.
            rec.status = 0;
            rec.bytes = 0;
            rec.end_ms = since_made(Clock::now());
            finish(rec);
            pause(silence_hold_ms);
            res.status = 503;
            res.set_header("Connection", "close");
            return;
        }

        res.status = answer.status;
        for (auto& [name, value] : answer.headers)
            res.set_header(name, value);
        // Tells a cache in front which answers of the script it may keep (deploy/).
        if (rec.path == manager_path && mode == FaultMode::Answer && answer.status == 200 && answer.of_its_form
            && passes_validity_test(answer.body))
            res.set_header("X-Guida-Document", "valid");
        // Every body goes through a sized provider: httplib compresses plain bodies on its own,
        // and would do it by a looser reading of Accept-Encoding than ours (and again over gzip).
        bool gzip = answer.gzipped != nullptr;
        // The providers run after serve() has returned, so they capture this shared pointer by
        // value to keep the bytes alive. A plain body is moved out of answer here, so tests on
        // answer.body must come earlier.
        auto body = gzip ? answer.gzipped : std::make_shared<const std::string>(std::move(answer.body));
        if (gzip)
            res.set_header("Content-Encoding", "gzip");
        if (mode == FaultMode::CloseMidBody && !body->empty()) {
            // The full size is announced but only the first half is sent: a 9-byte body gives 4
            // bytes, a 1-byte body none.
            std::size_t half = body->size() / 2;
            res.set_content_provider(body->size(), answer.type, [body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < half)
                    sink.write(body->data() + offset, half - offset);
                return false; // httplib drops the connection when a provider fails
            });
            rec.bytes = half;
        } else if (trickle_bps > 0 && !body->empty()) {
            // The real answer, a few bytes at a time: one send every tenth of a second at most.
            std::size_t chunk = std::max<std::size_t>(1, std::size_t(trickle_bps) / 10);
            int interval_ms = std::max(1, int(1000.0 * double(chunk) / double(trickle_bps)));
            rec.bytes = body->size();
            EventLoopServer::send_as_written();
            res.set_content_provider(body->size(), answer.type,
                [this, body, chunk, interval_ms](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // pause() gives false when stop() begins, so a slow answer is cut short
                    // instead of holding up the shutdown.
                    if (offset >= body->size() || !pause(interval_ms))
                        return false;
                    std::size_t n = std::min(chunk, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                });
        } else if (!body->empty()) {
            EventLoopServer::lend_body(body);
            res.set_content_provider(body->size(), answer.type, [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= body->size())
                    return false;
                return sink.write(body->data() + offset, std::min(length, body->size() - offset));
            });
            rec.bytes = body->size();
        } else {
            // 204 and 304 carry no body, so they get no content type; other empty answers still
            // state theirs.
            if (answer.status != 204 && answer.status != 304)
                res.set_content(std::string(), answer.type);
            rec.bytes = 0;
        }
        rec.status = answer.status;
        rec.end_ms = since_made(Clock::now());
        finish(rec);
    }

    void finish(const RequestRecord& rec)
    {
        // Leaves the record for log_request(), which runs later on this thread and prints it
        // without storing it again.
        t_request.recorded = true;
        t_request.record = rec;
        record(rec);
    }

    void log_request(const httplib::Request& req, const httplib::Response& res)
    {
        RequestContext& ctx = t_request;
        // True when the answer did not come through serve(), for example one httplib made itself.
        // The record is then built from the response and has no action or fault.
        if (!ctx.recorded) {
            ctx.record.method = req.method;
            ctx.record.path = req.path;
            ctx.record.status = res.status;
            ctx.record.bytes = res.body.size();
            ctx.record.start_ms = since_made(ctx.started ? ctx.start : Clock::now());
            ctx.record.end_ms = since_made(Clock::now());
            record(ctx.record);
        }
        RequestLog mode;
        {
            std::lock_guard lock(mutex);
            mode = log;
        }
        if (mode == RequestLog::Stderr) {
            // Measured after the body was written, so it can exceed end minus start, which stops
            // when the answer was ready.
            long long ms = ctx.started ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ctx.start).count() : 0;
            const RequestRecord& r = ctx.record;
            std::string status = r.status ? std::to_string(r.status) : "silent";
            auto whole = [](double v) { return std::to_string(std::llround(v)); };
            std::string line = r.method + " " + r.path + " " + (r.action.empty() ? "-" : r.action) + " " + status + " "
                + std::to_string(r.bytes) + " " + std::to_string(ms) + "ms start=" + whole(r.start_ms) + " end=" + whole(r.end_ms)
                + (r.fault.empty() ? "" : " fault[" + r.fault + "]") + "\n";
            std::fputs(line.c_str(), stderr);
        }
        // The thread may serve another request next, and a leftover record would be taken for that
        // one's.
        ctx = {};
    }

    // A request the connection loop refused before any handler saw it: a log line, no record.
    void log_refusal(int status, std::string_view reason, std::string_view method, std::string_view target)
    {
        // The query is cut off: "/a?b=1" is logged as "/a". Without a "?" find gives npos and the
        // whole target is kept.
        std::string path(target.substr(0, target.find('?')));
        RequestLog mode;
        {
            std::lock_guard lock(mutex);
            mode = log;
        }
        if (mode == RequestLog::Stderr) {
            std::string line = "refused " + std::to_string(status) + " " + (method.empty() ? "-" : std::string(method)) + " "
                + (path.empty() ? "-" : path) + ": " + std::string(reason) + "\n";
            std::fputs(line.c_str(), stderr);
        }
    }

    void configure(EventLoopServer& http)
    {
        http.set_refusal_log([this](int status, std::string_view reason, std::string_view method, std::string_view target) {
            log_refusal(status, reason, method, target);
        });
        http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
            t_request = {};
            t_request.start = Clock::now();
            t_request.started = true;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // The patterns use [\s\S] because a dot does not match a line break in this regex grammar,
        // and a decoded path may hold one. httplib gives HEAD requests to the Get handlers.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
        // Every path goes through serve(), so faults and the record cover unknown paths too.
        http.Get(R"([\s\S]*)", handler);
        http.Post(R"([\s\S]*)", handler);
        http.set_logger([this](const httplib::Request& req, const httplib::Response& res) { log_request(req, res); });
    }
};

ContentServer::ContentServer(fs::path content_dir)
    : m_content_dir(std::move(content_dir))
    , m_state(std::make_shared<State>())
{
    m_state->content_dir = m_content_dir;
}

ContentServer::~ContentServer() { stop(); }

// Returns the bound port, -1 when the address cannot be opened, or the current port when already
// running, in which case the arguments are ignored. A failed open leaves host, port and stopping
// as they were, so start() may be tried again.
int ContentServer::start(std::string host, int port)
{
    State& s = *m_state;
    std::lock_guard run(s.run_mutex);
    if (s.http)
        return s.port.load();

    // A client that hangs up mid-answer must not take the process down with it.
    struct sigaction current {};
    // Only the default action is replaced, so a handler installed by the host program stays.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);

    auto http = std::make_unique<EventLoopServer>(s.limits);
    s.configure(*http);
    int bound = http->open(host, port);
    if (bound <= 0)
        return -1;

    {
        // Host, port and stopping are set before http->start(), since the first request may need
        // them at once. A stopping flag left from an earlier stop() would cut delays short and let
        // requests through closed gates.
        std::lock_guard lock(s.mutex);
        s.stopping = false;
        s.host = host;
    }
    s.port = bound;
    http->start();
    s.http = std::move(http);
    return bound;
}

void ContentServer::stop()
{
    State& s = *m_state;
    std::lock_guard run(s.run_mutex);
    if (!s.http)
        return;
    {
        // Set under the mutex so that a handler cannot miss it between testing its condition and
        // going to sleep. The wake-up comes before shut_down(), because a handler held at a gate
        // that nobody opens would otherwise stay there.
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    s.http->shut_down();
    s.http.reset();
    s.port = 0;
}

std::string ContentServer::answer_bytes(std::string_view received) const
{
    State& s = *m_state;
    // Holding run_mutex keeps stop() from destroying the server during the call. The result is
    // empty when the server is not running.
    std::lock_guard run(s.run_mutex);
    return s.http ? s.http->answer_bytes(received) : std::string();
}

bool ContentServer::running() const { return m_state->port.load() != 0; }

void ContentServer::set_state_dir(const fs::path& state_dir)
{
    std::lock_guard run(m_state->run_mutex);
    m_state->subscriptions = state_dir.empty() ? nullptr : std::make_unique<PushSubscriptions>(state_dir);
}

void ContentServer::set_connection_limits(ConnectionLimits limits)
{
    std::lock_guard run(m_state->run_mutex);
    // start() hands these to the server it builds, so they have to be set before it.
    m_state->limits = limits;
}

int ContentServer::port() const { return m_state->port.load(); }

std::string ContentServer::base_url() const { return m_state->base_url(); }

void ContentServer::set_fault(FaultRule rule)
{
    std::lock_guard lock(m_state->mutex);
    // A rule with the same action and path is replaced in its old place, count included; a new one
    // goes to the end. The place matters, as take_fault() uses the first match.
    for (auto& existing : m_state->faults) {
        if (existing.action == rule.action && existing.path == rule.path) {
            existing = std::move(rule);
            return;
        }
    }
    m_state->faults.push_back(std::move(rule));
}

void ContentServer::clear_faults()
{
    std::lock_guard lock(m_state->mutex);
    m_state->faults.clear();
}

std::vector<FaultRule> ContentServer::faults() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->faults;
}

void ContentServer::open_gate(const std::string& name)
{
    {
        std::lock_guard lock(m_state->mutex);
        // The name stays in the set, so later requests pass this gate too. All waiters are then
        // woken, because one condition variable serves the gates of every name.
        m_state->open_gates.insert(name);
    }
    m_state->wake.notify_all();
}

std::size_t ContentServer::waiting_at(const std::string& name) const
{
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->waiting.find(name);
    return it == m_state->waiting.end() ? 0 : it->second;
}

std::vector<RequestRecord> ContentServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    // A copy taken under the lock, so the caller can read it while new requests are being
    // recorded.
    return m_state->records;
}

void ContentServer::clear_requests()
{
    std::lock_guard lock(m_state->mutex);
    m_state->records.clear();
}

void ContentServer::set_web_app(std::filesystem::path folder)
{
    std::lock_guard lock(m_state->mutex);
    m_state->web_app = std::make_unique<WebAppFiles>(std::move(folder));
}

void ContentServer::set_request_log(RequestLog log)
{
    std::lock_guard lock(m_state->mutex);
    m_state->log = log;
}

}
