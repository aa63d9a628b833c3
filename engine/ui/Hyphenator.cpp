#include "engine/ui/Hyphenator.h"

#include "engine/core/Log.h"
#include "engine/ui/HyphenPack.h"

#include <hyphen.h>
#include <utf8proc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace engine {

namespace {

// Words shorter than this stay whole: "ca-sa" helps no line and reads badly.
constexpr std::size_t MinWordLength = 5;
constexpr int MinLeft = 2;
// Two letters alone on the next line read badly in narrow tiles.
constexpr int MinRight = 3;
constexpr std::size_t CacheCap = 20000;
std::string dictionary_for(std::string_view tag)
{
    static const std::map<std::string, std::string, std::less<>> files {
        { "it", "hyph_it_IT.dic" },
        { "en", "hyph_en_US.dic" },
        { "de", "hyph_de_DE.dic" },
    };
    if (auto it = files.find(tag); it != files.end())
        return it->second;
    return "hyph_" + std::string(tag) + ".dic";
}

bool is_file(const std::string& path)
{
    std::error_code ec;
    // Not a directory: a pipe or a device may hold a dictionary too (tests feed one slowly).
    return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

std::optional<std::string> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The prepared form beside the patterns when there is one (the browser build ships it), else
// the patterns. Null when neither reads.
HyphenDict* load_dictionary(const std::string& path)
{
    if (std::string packed = path + std::string(HyphenPackSuffix); is_file(packed)) {
        std::string error;
        auto bytes = file_bytes(packed);
        if (HyphenDict* d = bytes ? unpack_hyphen_dictionary(std::move(*bytes), &error) : nullptr)
            return d;
        log::error("hyphenation: cannot read " + packed + (error.empty() ? "" : ": " + error) + "; reading the patterns");
    }
    return is_file(path) ? hnj_hyphen_load(path.c_str()) : nullptr;
}

}

std::string Hyphenator::dictionary_dir()
{
    if (const char* dir = std::getenv("GUIDA_HYPHEN_DIR"); dir && *dir)
        return dir;
    return "/usr/share/hyphen";
}

Hyphenator& Hyphenator::for_language(std::string_view tag)
{
    static std::map<std::string, std::unique_ptr<Hyphenator>, std::less<>> open;
    if (auto it = open.find(tag); it != open.end())
        return *it->second;
    std::string path;
    if (!tag.empty() && tag.find_first_of("/\\.") == std::string_view::npos)
        path = (std::filesystem::path(dictionary_dir()) / dictionary_for(tag)).string();
    return *open.emplace(std::string(tag), std::make_unique<Hyphenator>(path)).first->second;
}

// Shared by the hyphenator and its reading thread; whoever comes last frees the dictionary
// nobody took (the hyphenator gone, or the process ending, before the read ended).
struct Hyphenator::Read {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::atomic<bool> done { false };
    HyphenDict* dict { nullptr };
    bool abandoned { false };
    // Without threads: the prepared dictionary read a slice a frame.
    std::unique_ptr<HyphenUnpacker> slices;
};

Hyphenator::Hyphenator(std::string dictionary_path)
    : m_path(std::move(dictionary_path))
    , m_read(std::make_shared<Read>())
{
    if (m_path.empty()) {
        m_read->done = true;
        return;
    }
#ifdef __EMSCRIPTEN__
    // No threads in the browser build: its prepared dictionary is read a slice a frame
    // (advance); patterns alone are read now, in the frame that chose them.
    if (std::string packed = m_path + std::string(HyphenPackSuffix); is_file(packed)) {
        if (auto bytes = file_bytes(packed)) {
            m_read->slices = std::make_unique<HyphenUnpacker>(std::move(*bytes));
            return;
        }
    }
#endif
    auto read_dictionary = [read = m_read, path = m_path] {
        HyphenDict* dict = load_dictionary(path);
        std::lock_guard lock(read->mutex);
        if (read->abandoned) {
            if (dict)
                hnj_hyphen_free(dict);
            return;
        }
        read->dict = dict;
        read->done = true;
        read->done_cv.notify_all();
    };
#ifdef __EMSCRIPTEN__
    read_dictionary();
#else
    std::thread(std::move(read_dictionary)).detach();
#endif
}

Hyphenator::~Hyphenator()
{
    {
        std::lock_guard lock(m_read->mutex);
        if (!m_read->done) {
            m_read->abandoned = true;
            return;
        }
    }
    if (HyphenDict* d = dictionary())
        hnj_hyphen_free(d);
}

bool Hyphenator::ready() const { return m_read->done.load(std::memory_order_acquire); }

void Hyphenator::advance(double budget_s)
{
    auto& slices = m_read->slices;
    if (!slices || ready())
        return;
    const auto start = std::chrono::steady_clock::now();
    constexpr std::size_t StatesASlice = 2048;
    bool done = false;
    do
        done = slices->step(StatesASlice);
    while (!done && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budget_s);
    if (!done)
        return;
    HyphenDict* dict = slices->take();
    if (!dict) {
        log::error("hyphenation: cannot read " + m_path + std::string(HyphenPackSuffix) + ": " + slices->error() + "; reading the patterns");
        dict = is_file(m_path) ? hnj_hyphen_load(m_path.c_str()) : nullptr;
    }
    slices.reset();
    m_read->dict = dict;
    m_read->done = true;
}

void Hyphenator::wait()
{
    if (m_read->slices)
        while (!ready())
            advance(1.0);
    std::unique_lock lock(m_read->mutex);
    m_read->done_cv.wait(lock, [this] { return m_read->done.load(); });
}

HyphenDict* Hyphenator::dictionary()
{
    if (!m_taken && ready()) {
        std::lock_guard lock(m_read->mutex);
        m_dict = m_read->dict;
        m_read->dict = nullptr;
        m_taken = true;
        if (!m_dict && !m_path.empty())
            log::error("no hyphenation: cannot read " + m_path);
    }
    return m_dict;
}

bool Hyphenator::available()
{
    wait();
    return dictionary() != nullptr;
}

const std::vector<std::size_t>& Hyphenator::points(std::string_view word)
{
    static const std::vector<std::size_t> none;
    if (word.size() > 4 * MaxWordLetters || !dictionary())
        return none;
    if (auto it = m_cache.find(std::string(word)); it != m_cache.end())
        return it->second;
    if (m_cache.size() >= CacheCap)
        m_cache.clear();
    return m_cache.emplace(std::string(word), compute(word)).first->second;
}

std::vector<std::size_t> Hyphenator::compute(std::string_view word) const
{
    // The patterns are lower case, in the dictionary's encoding (UTF-8 or ISO 8859-1): fold
    // each code point and remember where it ends, in the folded word and in `word`.
    std::string folded;
    std::vector<std::size_t> folded_end, word_end;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
    std::size_t i = 0;
    while (i < word.size()) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(bytes + i, utf8proc_ssize_t(word.size() - i), &cp);
        if (n <= 0)
            return {};
        i += std::size_t(n);
        cp = utf8proc_tolower(cp);
        if (m_dict->utf8) {
            utf8proc_uint8_t buf[4];
            auto k = utf8proc_encode_char(cp, buf);
            folded.append(reinterpret_cast<const char*>(buf), std::size_t(k));
        } else {
            if (cp > 0xff)
                return {}; // not in the dictionary's alphabet
            folded += char(cp);
        }
        folded_end.push_back(folded.size());
        word_end.push_back(i);
    }
    if (word_end.size() < MinWordLength || word_end.size() > MaxWordLetters)
        return {};

    std::vector<char> hyphens(folded.size() + 5, '0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    int failed = hnj_hyphen_hyphenate3(m_dict, folded.c_str(), int(folded.size()), hyphens.data(), nullptr, &rep, &pos, &cut,
        MinLeft, MinRight, MinLeft, MinRight);
    std::vector<std::size_t> out;
    if (!failed) {
        // An odd digit after a byte: a hyphen may follow it. Points that change letters (old
        // German "ck" to "k-k") are skipped: the text is drawn as written.
        for (std::size_t c = 0; c + 1 < folded_end.size(); ++c) {
            std::size_t at = folded_end[c] - 1;
            if ((hyphens[at] - '0') % 2 == 1 && !(rep && rep[at]))
                out.push_back(word_end[c]);
        }
    }
    if (rep) {
        for (std::size_t k = 0; k < folded.size(); ++k)
            std::free(rep[k]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return out;
}

}
