/*
 * Turns local paths into file system paths and reads, replaces, lists and removes what they name,
 * with POSIX calls and std::filesystem. A method given a local path passes it through resolve()
 * first, then works on the resolved path and keeps the caller's text for its error messages. A
 * single write goes from write_atomic to write_once, which fills a file named by temporary_for and
 * renames it over the target; write_atomic_all does the same steps in phases so that a batch can
 * share a flush. Writes do not create folders, so create_folders or ensure_folders has to come
 * first. The shared state is the set of known folders, behind its mutex, and a process-wide
 * counter for temporary names.
 */
#include "engine/storage/DataFolder.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace engine {

namespace fs = std::filesystem;

namespace {

// A path as it can go into a log line or an error text.
std::string printable(std::string_view path)
{
    // A NUL becomes a visible backslash and zero, because code that takes the text as a C string
    // would stop there; other bytes pass unchanged.
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

Error refused(std::string_view path, std::string_view why)
{
    return Error { "path refused: " + printable(path) + " (" + std::string(why) + ")" };
}

// The caller passes errno in as a value, because later calls may overwrite it. The number is kept
// in the Error beside the text, so callers can test it.
Error io_error(std::string_view what, std::string_view path, int error_number)
{
    return Error { std::string(what) + " " + printable(path) + ": " + std::strerror(error_number), error_number };
}

// Compares whole segments, so "a/../b" and a lone ".." are found while "a..b" and "..." are not.
bool has_parent_segment(std::string_view text)
{
    std::size_t start = 0;
    while (true) {
        auto end = text.find('/', start);
        auto segment = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "..")
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

// Index just past the code point that starts at `i` (a stray continuation byte counts alone).
std::size_t next_character(std::string_view s, std::size_t i)
{
    // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. For "é" (C3
    // A9) at index 0 the loop skips A9 and gives 2. The index must be below the size on entry.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// Closes the descriptor on every path out of write_atomic.
struct FileDescriptor {
    int fd { -1 };
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Hands the descriptor over and leaves -1 behind, so the destructor does not close it again;
    // by then the same number could belong to a file another thread has opened.
    int release() { return std::exchange(fd, -1); }
};

Result<std::string> read_whole(const fs::path& file, std::string_view path)
{
    // The kind is checked on the open descriptor rather than on the path, so the answer is about
    // the very file being read. Opening a folder read-only succeeds, which is why the S_ISREG test
    // is needed.
    FileDescriptor in { ::open(file.c_str(), O_RDONLY | O_CLOEXEC) };
    if (in.fd < 0)
        return io_error("cannot read", path, errno);
    struct stat info { };
    if (::fstat(in.fd, &info) != 0)
        return io_error("cannot read", path, errno);
    if (!S_ISREG(info.st_mode))
        return Error { "cannot read " + printable(path) + ": not a file" };
    std::string data;
    // The size is only a hint for the allocation. The loop reads until read() gives 0, so a file
    // that grows or shrinks meanwhile is still read to its actual end.
    data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    while (true) {
        auto n = ::read(in.fd, buffer, sizeof buffer);
        // A signal arrived before any byte was read; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return io_error("cannot read", path, errno);
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

}

// Held through a shared_ptr, so copies of a DataFolder share one set and one mutex. The set holds
// resolved paths, so two spellings of one folder have one entry.
struct DataFolder::KnownFolders {
    std::mutex mutex;
    std::set<fs::path> folders;
};

DataFolder::DataFolder(std::string root)
    : m_root(std::move(root)), m_known_folders(std::make_shared<KnownFolders>())
{
    // "/data//" becomes "/data", which resolve() relies on when it expects a "/" right after the
    // root. The size test keeps a root of "/" from becoming empty.
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
    // A constructor has no result to return, so an unusable root is only logged here; resolve()
    // repeats the test and refuses each path.
    if (m_root.empty() || m_root.find('\0') != std::string::npos) {
        log::error("data folder: unusable root " + printable(m_root));
        return;
    }
    std::error_code ec;
    fs::create_directories(m_root, ec);
    if (ec)
        log::error("data folder: cannot create " + m_root + ": " + ec.message());
}

Result<fs::path> DataFolder::resolve(std::string_view local_path) const
{
    // Must come before the prefix test: any text starts with an empty root.
    if (m_root.empty() || m_root.find('\0') != std::string::npos)
        return refused(local_path, "the data folder has no usable root");
    if (local_path.find('\0') != std::string_view::npos)
        return refused(local_path, "NUL byte");
    if (!local_path.starts_with(m_root))
        return refused(local_path, "outside the data folder");
    auto rest = local_path.substr(m_root.size());
    // A matching prefix is not enough: with root "/data", the text "/data2/x" leaves "2/x", which
    // names a sibling folder. The root "/" is exempt because its own slash has already been cut
    // off, so "/a" leaves "a".
    if (m_root != "/" && !rest.empty() && rest.front() != '/')
        return refused(local_path, "outside the data folder");

    // Built as one string: a path appended segment by segment splits itself again each time,
    // and a start asks this thousands of times.
    std::string resolved = m_root;
    resolved.reserve(m_root.size() + rest.size() + 1);
    std::size_t start = 0;
    // With "<=" a trailing slash gives one last empty segment, and an empty rest gives a single
    // one; both are dropped, so the root alone resolves to itself. For "/a/./b" the segments are
    // "", "a", "." and "b", and "/a/b" is added to the root.
    while (start <= rest.size()) {
        auto end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        auto segment = rest.substr(start, end - start);
        if (segment == "..")
            return refused(local_path, "\"..\" segment");
        if (!segment.empty() && segment != ".") {
            // Only a root of "/" already ends in a slash here; without the test its paths would
            // begin with "//".
            if (resolved.back() != '/')
                resolved += '/';
            resolved.append(segment);
        }
        start = end + 1;
    }
    return fs::path(std::move(resolved));
}

Result<std::string> DataFolder::join(std::string_view base, std::string_view piece) const
{
    // The texts are put together with no slash between them: "root/2" and "a.png" give
    // "root/2a.png", so the base has to bring its own separator.
    std::string joined;
    joined.reserve(base.size() + piece.size());
    joined.append(base).append(piece);
    // Searching the joined text covers both parts at once. The two checks after it look at the
    // piece alone, and a ".." in the base is left for resolve() to refuse.
    if (joined.find('\0') != std::string::npos)
        return refused(joined, "NUL byte");
    if (piece.starts_with('/'))
        return refused(joined, "absolute piece");
    if (has_parent_segment(piece))
        return refused(joined, "\"..\" segment");
    return joined;
}

bool DataFolder::exists(std::string_view path) const
{
    auto file = resolve(path);
    std::error_code ec;
    // The error code overload keeps a file system failure from throwing; such a failure answers
    // false.
    return file && fs::exists(file.value(), ec);
}

bool DataFolder::file_exists(std::string_view path) const
{
    auto file = resolve(path);
    std::error_code ec;
    return file && fs::is_regular_file(file.value(), ec);
}

bool DataFolder::folder_exists(std::string_view path) const
{
    auto folder = resolve(path);
    std::error_code ec;
    return folder && fs::is_directory(folder.value(), ec);
}

Result<void> DataFolder::create_folders(std::string_view path) const
{
    auto folder = resolve(path);
    if (!folder)
        return Error { folder.error() };
    std::error_code ec;
    fs::create_directories(folder.value(), ec);
    // Success is judged by whether a folder is there afterwards, not by ec, so a folder made by
    // someone else at the same moment still counts. When ec is clear but the path is no folder,
    // the error is ENOTDIR.
    std::error_code kind_error;
    if (fs::is_directory(folder.value(), kind_error))
        return {};
    return Error { "cannot create folder " + printable(path) + ": " + (ec ? ec.message() : "not a folder"), ec ? ec.value() : ENOTDIR };
}

// The lock is not held while the disk is touched, so two threads may both create the same folder;
// that is harmless, since an existing folder is success and the set keeps one entry. Only
// successes are remembered. A folder removed later stays in the set, and this method will not make
// it again.
Result<void> DataFolder::ensure_folders(std::string_view path) const
{
    auto folder = resolve(path);
    if (!folder)
        return Error { folder.error() };
    {
        std::lock_guard lock(m_known_folders->mutex);
        if (m_known_folders->folders.contains(folder.value()))
            return {};
    }
    auto made = create_folders(path);
    if (made) {
        std::lock_guard lock(m_known_folders->mutex);
        m_known_folders->folders.insert(folder.value());
    }
    return made;
}

Result<std::vector<std::uint8_t>> DataFolder::read_bytes(std::string_view path) const
{
    auto file = resolve(path);
    if (!file)
        return Error { file.error() };
    // The local path goes along only for the error text; the resolved one is what gets opened.
    auto data = read_whole(file.value(), path);
    if (!data)
        return Error { data.error(), data.error_number() };
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

Result<std::string> DataFolder::read_text(std::string_view path) const
{
    auto file = resolve(path);
    if (!file)
        return Error { file.error() };
    return read_whole(file.value(), path);
}

// The errno travels beside the result so that write_atomic can tell a full disk from other
// failures; it is 0 on success.
struct DataFolder::WriteOutcome {
    Result<void> result;
    int error_number { 0 };
};

// One attempt, in a fixed order: fill the temporary, flush it, close it, rename it. Until the
// rename succeeds the target is not touched, so a failure at an earlier step leaves the old
// content in place.
DataFolder::WriteOutcome DataFolder::write_once(std::string_view path, const fs::path& target, std::span<const std::uint8_t> bytes,
    Flush flush) const
{
    const fs::path temporary = temporary_for(target);
    // O_NOFOLLOW makes the open fail if a symbolic link has the temporary's name, instead of
    // writing through it. If the open fails no temporary is held, so this path does not go through
    // fail().
    FileDescriptor out { ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644) };
    if (out.fd < 0)
        return { io_error("cannot write", path, errno), errno };

    // Takes the errno by value, before close and unlink can change it. The descriptor may already
    // have been released, hence the test.
    auto fail = [&](int error_number) -> WriteOutcome {
        if (out.fd >= 0)
            ::close(out.release());
        ::unlink(temporary.c_str());
        return { io_error("cannot write", path, error_number), error_number };
    };

    // The hook runs once the temporary exists, so a simulated failure takes the same clean-up path
    // as a real one.
    if (m_write_failure)
        if (int simulated = m_write_failure(path); simulated != 0)
            return fail(simulated);
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        auto n = ::write(out.fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
        // Empty input skips the loop and produces an empty file.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The flush has to come before the rename; otherwise a crash could leave the target's name on
    // content that never reached the disk.
    if (flush == Flush::ToDisk && ::fsync(out.fd) != 0)
        return fail(errno);
    // Some file systems report a write error only at close, so this is checked before the rename.
    // release() has already cleared the descriptor, so fail() does not close it twice.
    if (::close(out.release()) != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    if (flush == Flush::None)
        return { {}, 0 };
    // The rename itself reaches the disk only with its folder; a failure here loses nothing
    // that is already visible, so it is not reported.
    FileDescriptor folder { ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    if (folder.fd >= 0)
        ::fsync(folder.fd);
    return { {}, 0 };
}

Result<void> DataFolder::write_atomic(std::string_view path, std::span<const std::uint8_t> bytes, WhenFull when_full,
    Flush flush) const
{
    auto resolved = resolve(path);
    if (!resolved)
        return Error { resolved.error() };
    const fs::path& target = resolved.value();
    // Text such as the root followed by "/." resolves to the root. It is no file to replace, and
    // its temporary would be made beside the data folder instead of inside it.
    if (target == fs::path(m_root))
        return refused(path, "the data folder itself");

    WriteOutcome outcome = write_once(path, target, bytes, flush);
    // Running out of space and running over a disk quota are treated alike; other errors are
    // returned without removing a picture.
    const bool full = outcome.error_number == ENOSPC || outcome.error_number == EDQUOT;
    if (outcome.result || !full || when_full != WhenFull::FreeCachedPictures)
        return outcome.result;
    // Twice the bytes: the old copy stays until the new one has been renamed over it.
    auto [files, freed] = free_cached_pictures(std::uint64_t(bytes.size()) * 2 + 64 * 1024);
    log::error("<color=orange>SPAZIO ESAURITO:</color> rimosse " + std::to_string(files) + " immagini in cache ("
        + std::to_string(freed / 1024) + " KB) per salvare " + printable(path));
    // The second attempt is made whatever was freed and takes a new temporary name. Its result is
    // final, so there is no further round of removals.
    return write_once(path, target, bytes, flush).result;
}

Result<void> DataFolder::touch(std::string_view path) const
{
    auto file = resolve(path);
    if (!file)
        return Error { file.error() };
    // A null time pointer sets both access and modification time to now. The call does not create
    // a file, so a missing one is an error. free_cached_pictures removes the oldest times first,
    // so a touched picture is kept longer.
    if (::utimensat(AT_FDCWD, file.value().c_str(), nullptr, 0) != 0)
        return io_error("cannot touch", path, errno);
    return {};
}

std::uint64_t DataFolder::free_bytes() const
{
    if (m_free_space)
        return m_free_space();
    struct statvfs fs {};
    // When the query fails the answer is the largest value, so a caller comparing it with a needed
    // size sees plenty of room rather than none.
    if (::statvfs(m_root.c_str(), &fs) != 0)
        return UINT64_MAX;
    // f_bavail counts the blocks open to ordinary processes, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. Widening both factors first avoids overflow where those types are
    // 32 bits.
    return std::uint64_t(fs.f_bavail) * std::uint64_t(fs.f_frsize);
}

// Entries fail on their own: an error fills that entry's result and the others go on, so the batch
// as a whole is not atomic. The three vectors and the results share the index of writes.
std::vector<Result<void>> DataFolder::write_atomic_all(std::span<const PendingWrite> writes) const
{
    std::vector<Result<void>> results(writes.size());
    std::vector<fs::path> targets(writes.size()), temporaries(writes.size());
    // Marks the entries whose temporary is complete and closed; the later phases skip the others,
    // whose result already holds the error.
    std::vector<bool> written(writes.size(), false);
    // Every temporary file first, unflushed.
    for (std::size_t i = 0; i < writes.size(); ++i) {
        auto resolved = resolve(writes[i].path);
        if (!resolved) {
            results[i] = Error { resolved.error() };
            continue;
        }
        targets[i] = resolved.value();
        if (targets[i] == fs::path(m_root)) {
            results[i] = refused(writes[i].path, "the data folder itself");
            continue;
        }
        temporaries[i] = temporary_for(targets[i]);
        const fs::path& temporary = temporaries[i];
        auto fail = [&](int error_number) {
            ::unlink(temporary.c_str());
            results[i] = io_error("cannot write", writes[i].path, error_number);
        };
        FileDescriptor out { ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644) };
        if (out.fd < 0) {
            results[i] = io_error("cannot write", writes[i].path, errno);
            continue;
        }
        if (m_write_failure)
            if (int simulated = m_write_failure(writes[i].path); simulated != 0) {
                ::close(out.release());
                fail(simulated);
                continue;
            }
        const std::uint8_t* data = writes[i].bytes.data();
        std::size_t left = writes[i].bytes.size();
        int error_number = 0;
        while (left > 0) {
            auto n = ::write(out.fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error_number = errno;
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        // After a failed write the descriptor is left to the destructor, which also keeps the
        // write's errno from being replaced by one from close.
        if (error_number == 0 && ::close(out.release()) != 0)
            error_number = errno;
        if (error_number != 0) {
            fail(error_number);
            continue;
        }
        written[i] = true;
    }
    // One flush for all of them; where the file system cannot do that, one each.
    FileDescriptor root { ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    // syncfs covers the whole file system that holds the root, so one call takes in the
    // temporaries that live on it.
    const bool flushed = root.fd >= 0 && ::syncfs(root.fd) == 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!written[i])
            continue;
        const fs::path& temporary = temporaries[i];
        if (!flushed) {
            // The first descriptor is long closed, so the file is opened again for its own fsync;
            // the flush applies to the file, not to the descriptor that wrote it.
            FileDescriptor again { ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC) };
            if (again.fd < 0 || ::fsync(again.fd) != 0) {
                // Saved before unlink, which may set errno itself.
                int error_number = errno;
                ::unlink(temporary.c_str());
                results[i] = io_error("cannot write", writes[i].path, error_number);
                continue;
            }
        }
        // Renames run in the order of the batch, so if two entries name one target the later one
        // stays; each had its own temporary.
        if (::rename(temporary.c_str(), targets[i].c_str()) != 0) {
            int error_number = errno;
            ::unlink(temporary.c_str());
            results[i] = io_error("cannot write", writes[i].path, error_number);
        }
    }
    // The renames reach the disk with their folders (one more flush); as for one file, a failure
    // there loses nothing that is already visible.
    if (flushed) {
        ::syncfs(root.fd);
    } else {
        // Each folder is flushed once however many files it received: three files in two folders
        // cost two calls. Entries whose rename failed are left out.
        std::vector<fs::path> folders;
        for (std::size_t i = 0; i < writes.size(); ++i)
            if (written[i] && results[i] && std::find(folders.begin(), folders.end(), targets[i].parent_path()) == folders.end())
                folders.push_back(targets[i].parent_path());
        for (const fs::path& folder : folders) {
            FileDescriptor f { ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
            if (f.fd >= 0)
                ::fsync(f.fd);
        }
    }
    return results;
}

Result<void> DataFolder::write_atomic(std::string_view path, std::string_view text, WhenFull when_full, Flush flush) const
{
    return write_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), when_full, flush);
}

std::pair<std::size_t, std::uint64_t> DataFolder::free_cached_pictures(std::uint64_t wanted) const
{
    struct Candidate {
        fs::file_time_type time;
        fs::path path;
        std::uint64_t size;
    };
    // The whole tree is walked before anything is removed, since the oldest file is known only at
    // the end and removing entries during a walk can disturb it.
    std::vector<Candidate> candidates;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(m_root, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error))
            continue;
        // Looks at the file's own name only; a "|" in a folder's name does not make its files
        // candidates.
        if (it->path().filename().string().find('|') == std::string::npos)
            continue;
        std::error_code info_error;
        auto time = it->last_write_time(info_error);
        auto size = it->file_size(info_error);
        if (!info_error)
            candidates.push_back({ time, it->path(), size });
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    std::size_t files = 0;
    std::uint64_t freed = 0;
    for (const Candidate& c : candidates) {
        // Tested before each removal, so the total may pass the target: with 100 wanted and files
        // of 60, 30 and 40 bytes, all three go and 130 are freed.
        if (freed >= wanted)
            break;
        // A file that cannot be removed is not counted, and the loop moves on to the next oldest.
        if (::unlink(c.path.c_str()) == 0) {
            ++files;
            freed += c.size;
        }
    }
    return { files, freed };
}

namespace {

// What every temporary file of this process carries in its name, so that a sweep running beside
// its writes can tell theirs from what an interrupted run left.
const std::string& own_temporary_mark()
{
    // For process 4242 the mark is ".4242-"; the dot and the dash keep 4242 from matching inside a
    // longer number.
    static const std::string mark = "." + std::to_string(::getpid()) + "-";
    return mark;
}

}

fs::path DataFolder::temporary_for(const fs::path& target)
{
    // Written from engine threads too: two writes of one file must not share a temporary.
    static std::atomic<std::uint64_t> next { 1 };
    // "home.json" becomes "home.json.4242-1.tmp", then "-2" for the next write. Staying in the
    // target's folder keeps both names on one file system, which rename needs.
    fs::path temporary = target;
    // Relaxed order is enough: the counter only has to give different numbers and does not publish
    // other data.
    temporary += own_temporary_mark() + std::to_string(next.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    return temporary;
}

std::size_t DataFolder::remove_stale_temporaries_in(const std::string& root)
{
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind_error;
        const std::string name = it->path().filename().string();
        // In process 4242, "home.json.977-3.tmp" is taken and "home.json.4242-3.tmp" is kept. The
        // name tests come first, so the kind is asked only for likely files.
        if (name.ends_with(".tmp") && name.find(own_temporary_mark()) == std::string::npos && it->is_regular_file(kind_error))
            stale.push_back(it->path());
    }
    std::size_t removed = 0;
    // Removal waits until the walk is over; a file that cannot be removed is left out of the
    // count.
    for (const fs::path& file : stale)
        if (::unlink(file.c_str()) == 0)
            ++removed;
    return removed;
}

void DataFolder::log_stale_temporaries(std::size_t removed)
{
    if (removed > 0)
        log::info("rimossi " + std::to_string(removed) + " file temporanei rimasti da una scrittura interrotta");
}

std::size_t DataFolder::remove_stale_temporaries() const
{
    std::size_t removed = remove_stale_temporaries_in(m_root);
    log_stale_temporaries(removed);
    return removed;
}

Result<void> DataFolder::remove_file(std::string_view path) const
{
    auto file = resolve(path);
    if (!file)
        return Error { file.error() };
    std::error_code ec;
    // Looks at the entry itself without following a link, so a link to a folder is removed as a
    // link and a dangling one is not mistaken for a missing file.
    auto status = fs::symlink_status(file.value(), ec);
    if (status.type() == fs::file_type::not_found)
        return {};
    if (status.type() == fs::file_type::directory)
        return Error { "cannot remove " + printable(path) + ": a folder" };
    // ENOENT here means the file went away after the status check, which is the state the caller
    // asked for.
    if (::unlink(file->c_str()) != 0 && errno != ENOENT)
        return io_error("cannot remove", path, errno);
    return {};
}

Result<std::vector<std::string>> DataFolder::list_files(std::string_view folder, std::string_view pattern) const
{
    auto names = std::vector<std::string> {};
    auto resolved = resolve(folder);
    if (!resolved)
        return Error { resolved.error() };
    std::error_code ec;
    fs::directory_iterator it(resolved.value(), ec);
    if (ec)
        return Error { "cannot list " + printable(folder) + ": " + ec.message() };
    // A failed increment also makes the iterator equal to the end, so the loop stops the same way
    // in both cases. Only ec tells them apart, and the check after the loop keeps a partial
    // listing from passing as a full one.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error))
            continue;
        auto name = it->path().filename().string();
        if (matches(pattern, name))
            names.push_back(std::move(name));
    }
    if (ec)
        return Error { "cannot list " + printable(folder) + ": " + ec.message() };
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::size_t> DataFolder::remove_all_files_matching(std::string_view folder,
    const std::function<bool(std::string_view name)>& predicate) const
{
    // The names are a finished list before the first removal, so deleting does not disturb the
    // listing.
    auto names = list_files(folder, "*");
    if (!names)
        return Error { names.error() };
    std::string base(folder);
    // A folder text that already ends in "/" gives a double slash, which resolve() drops.
    base += '/';
    std::size_t removed = 0;
    for (const auto& name : names.value()) {
        if (!predicate(name))
            continue;
        auto done = remove_file(base + name);
        // Files removed before the failure stay removed, and the error does not carry their
        // number.
        if (!done)
            return Error { done.error() };
        ++removed;
    }
    return removed;
}

// Walks both texts once and, on a mismatch, lets the last "*" take one more character. For "*.jpg"
// and "a.b.jpg" the star first takes nothing, then "a"; the "." matches but "j" fails against "b",
// so the star grows to "a." and then "a.b", after which ".jpg" fits to the end.
bool DataFolder::matches(std::string_view pattern, std::string_view name)
{
    // Backtracks only to the last "*", which is enough for a whole-name match.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and where its run begins, and first tries an empty run. An
            // earlier star is forgotten here.
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            // "?" takes a whole code point, so it matches "é" although that is two bytes.
            n = next_character(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // Goes back to just after the star with its run one code point longer, so a run does
            // not end inside a character. star_name moves forward each time, which ensures the
            // loop ends.
            p = star + 1;
            star_name = next_character(name, star_name);
            n = star_name;
        } else {
            return false;
        }
    }
    // The name is used up, and what is left of the pattern may only be stars, each matching
    // nothing: "a*" accepts "a", while "a?" does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}
