// The concurrent picture downloads. Every picture the app fetches (icons, gallery pictures,
// flags, logos, maps) goes through here: callers say early what they will need (prefetch) and
// take the answer later (fetch), so many downloads run at once over the HTTP client's few
// kept-alive connections per host while the builders keep their order. A request already in
// flight is joined, never sent twice. Answers are the bytes as received; a prefetch whose
// entries name the size they will be decoded for has each answer decoded on the engine threads as
// soon as it arrives, so the taker finds the pixels ready. Storing stays with the caller. Driven
// by the HTTP client's step, on the frame thread.
#pragma once

#include "engine/core/Routine.h"
#include "engine/media/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {
class HttpClient;
class DataFolder;
}

namespace guida {

namespace stored_pictures {
struct DecodedAnswer;
}

// Normal: pictures someone is about to wait for. Background: work that may wait for them
// (whole-guide downloads); a background download that someone fetches is promoted to Normal.
// Urgent: the few pictures the first screen shows, ahead of the many it does not.
enum class PicturePriority { Urgent, Normal, Background };

// One picture to keep stored: its address and the stored file it becomes.
struct PictureFetch {
    std::string remote;       // full address
    std::string local_folder; // ends with "/"
    std::string stored_name;  // timestamp + "|" + name, or a plain name
    // Decoded for this target on arrival (a held prefetch only), for the taker that asks for it.
    std::optional<engine::DecodeTarget> decode {};
};

// What a download left: the body bytes as received, or why it failed.
struct DownloadedBytes {
    bool ok { false };
    std::string bytes;
    std::string error; // the HTTP client's words when !ok
};

class PicturePipeline {
public:
    struct Entry;
    struct Looks;

    // A claim on one download. Copies share it. Awaitable: resumes in the routine phase of the
    // frame in which the answer is there (at once when it already is).
    class Download {
    public:
        Download() = default;
        bool done() const;
        engine::Completion finished() const;
        // The answer; valid once done(). Every holder of a claim gets the same bytes.
        const DownloadedBytes& answer() const;
        // The decode started on arrival for `target`, when there is one nobody has taken yet.
        std::shared_ptr<stored_pictures::DecodedAnswer> decoded_for(engine::DecodeTarget target) const;

    private:
        friend class PicturePipeline;
        explicit Download(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) { }
        std::shared_ptr<Entry> m_entry;
    };

    using AnswerHandler = std::function<void(const PictureFetch&, const DownloadedBytes&)>;

    // What one prefetch() asked to be held. Releasing it (or letting it go) drops the answers
    // it asked for that nobody has taken, and cancels those still in flight that nobody else
    // waits for. Move-only; harmless after the pipeline has gone.
    class Claims {
    public:
        Claims() = default;
        Claims(Claims&& other) noexcept;
        Claims& operator=(Claims&& other) noexcept;
        Claims(const Claims&) = delete;
        Claims& operator=(const Claims&) = delete;
        ~Claims() { release(); }
        void release();

    private:
        friend class PicturePipeline;
        std::weak_ptr<PicturePipeline*> m_pipeline;
        std::uint64_t m_id { 0 };
    };

    PicturePipeline(engine::HttpClient&, const engine::DataFolder&);
    ~PicturePipeline();
    PicturePipeline(const PicturePipeline&) = delete;
    PicturePipeline& operator=(const PicturePipeline&) = delete;

    // ---- Asking early, without waiting ----
    // Starts every picture of the list whose stored file (local_folder + stored_name) does not
    // exist and whose path stays inside the data folder. Each answer is held, once per time it
    // was asked for, until fetch() takes it or the claims are released.
    [[nodiscard]] Claims prefetch(const std::vector<PictureFetch>&, PicturePriority = PicturePriority::Normal);
    // The same, but nothing is held: each answer goes to `on_answer` (on the frame thread, in
    // the HTTP client's step) and is then dropped. Pictures already stored get no call.
    void prefetch(const std::vector<PictureFetch>&, PicturePriority, AnswerHandler on_answer);
    // Drops the background work that has not started yet; their handlers are not called.
    void cancel_background();

    // ---- Stored files looked at ahead ----
    // What a picture's stored file showed on an engine thread: whether it is there and, when
    // it is, its header.
    struct StoredLook {
        bool exists { false };
        engine::Result<engine::ImageInfo> header { engine::Error { "not read" } };
    };
    // prefetch() for a walk that loads the pictures one after the other on the frame thread:
    // their stored files are looked at on the engine threads, in the list's order, and those
    // not stored are then prefetched, but for any that a taker has looked for meanwhile (it
    // asked for its own). Without a loop, prefetch().
    [[nodiscard]] Claims prefetch_looking_ahead(std::vector<PictureFetch>);
    // What prefetch_looking_ahead found for the stored file at `path`, once: nothing when it
    // was not asked for or is not done yet, and the caller looks itself.
    std::optional<StoredLook> take_look(const std::string& path);

    // ---- Taking ----
    // The download of `remote`: a held answer, the request in flight (joined; a background one
    // is promoted), or a new Normal request. Releasing every claim on a request that nobody
    // prefetched cancels it.
    Download fetch(const std::string& remote);
    // Drops every held answer that nobody took, whoever asked for it.
    void release_held();

    // ---- For tests and benchmarks ----
    std::size_t requests_started() const { return m_started; }
    std::size_t held() const;

private:
    std::shared_ptr<Entry> find_live(const std::string& remote);
    // The download a prefetch joins or starts; nullptr for a picture already stored, or whose
    // path the data folder refuses.
    std::shared_ptr<Entry> entry_for(const PictureFetch&, PicturePriority, bool known_missing = false);
    void hold(std::uint64_t claims, const PictureFetch&, const std::shared_ptr<Entry>&);
    void prefetch_not_stored(const Looks&);
    std::shared_ptr<Entry> start(const std::string& remote, PicturePriority);
    void release(std::uint64_t claims);
    void keep(const std::shared_ptr<Entry>&);
    void drop_if_unwanted(const std::shared_ptr<Entry>&);

    engine::HttpClient& m_http;
    const engine::DataFolder& m_data;
    std::unordered_map<std::string, std::weak_ptr<Entry>> m_live;
    // Looked at ahead and not taken yet: the share and the place in it.
    std::unordered_map<std::string, std::pair<std::shared_ptr<Looks>, std::size_t>> m_looks;
    // Claims of prefetch_looking_ahead not released yet, which its shares still add to.
    std::unordered_set<std::uint64_t> m_looking_claims;
    // Prefetched answers held for their takers, and background requests kept for their handlers.
    std::vector<std::shared_ptr<Entry>> m_kept;
    std::size_t m_started { 0 };
    std::uint64_t m_next_claims { 1 };
    std::shared_ptr<PicturePipeline*> m_self { std::make_shared<PicturePipeline*>(this) };
};

}
