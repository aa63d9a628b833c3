// The app's data folder: saved documents, cached pictures and preferences live under one root.
// The app hands over local paths as text that begins with the root ("root/2/jsons/home.json");
// every call checks that text with resolve() before touching the disk, so no path built from
// server data can leave the folder. Used by the app's content code and by Preferences.
#pragma once

#include "engine/core/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// What a write does when the disk is full: give up, or make room by removing cached pictures
// (files whose names hold "|": they can be fetched again) and try once more.
enum class WhenFull { Fail, FreeCachedPictures };
// Whether an atomic write waits for the disk: documents and preferences do; cached pictures, which
// can be fetched again and are checked when read, are only renamed into place (a crash may lose
// one, never leave it half-written under its name).
enum class Flush { ToDisk, None };

class DataFolder {
public:
    // `root` is an absolute path; trailing slashes are dropped. The folder is created when
    // missing (a failure is logged; the calls then report their own errors).
    explicit DataFolder(std::string root);

    const std::string& root() const { return m_root; }

    // ---- Path checks (no file access)

    // The file system path of a local path. The text must be the root or begin with the root
    // followed by "/"; the rest is split at "/", empty and "." segments are dropped. A ".."
    // segment or a NUL byte anywhere refuses it with an error "path refused: ...".
    Result<std::filesystem::path> resolve(std::string_view local_path) const;

    // base + piece, for a piece that comes from a server document ("foto/7|THUMB.PNG").
    // Refuses a piece that starts with "/", that has a ".." segment, or a NUL in either text.
    // The base is taken as it is: the joined text still goes through resolve() when used.
    Result<std::string> join(std::string_view base, std::string_view piece) const;

    // ---- Queries (a refused path answers false)

    bool exists(std::string_view path) const; // a file or a folder
    bool file_exists(std::string_view path) const;
    bool folder_exists(std::string_view path) const;

    // ---- Files

    // Creates the folder and any missing parents; an existing folder is success.
    Result<void> create_folders(std::string_view path) const;
    // The same, but a folder this object has made or seen once is not looked at again (the
    // picture cache asks for its folder before every write). Safe from any thread.
    Result<void> ensure_folders(std::string_view path) const;

    Result<std::vector<std::uint8_t>> read_bytes(std::string_view path) const;
    Result<std::string> read_text(std::string_view path) const;

    // Writes "<name>.tmp" in the target's folder, flushes it to disk and renames it over the
    // target. The folder must exist. On failure the old target is untouched and the temporary
    // file is gone. With WhenFull::FreeCachedPictures a write that fails for lack of space
    // removes the oldest cached pictures (about twice the bytes to write), logs one line and
    // tries once more; documents and preferences are never removed.
    // Flush::None skips the flushes and keeps the rename. Safe from any thread for distinct paths.
    Result<void> write_atomic(std::string_view path, std::span<const std::uint8_t> bytes, WhenFull = WhenFull::Fail,
        Flush = Flush::ToDisk) const;
    Result<void> write_atomic(std::string_view path, std::string_view text, WhenFull = WhenFull::Fail, Flush = Flush::ToDisk) const;

    // Several files at once, each replaced atomically as write_atomic does (WhenFull::Fail), with
    // one flush of the file system for all of them before any is renamed into place: a batch
    // of small files costs one flush, not one each. One result per file, in order.
    struct PendingWrite {
        std::string path;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<Result<void>> write_atomic_all(std::span<const PendingWrite> writes) const;

    // Removes files ending in ".tmp" anywhere under the root: what a write cut short by a crash
    // or a kill left beside its target. Gives how many went, and logs it. Run once at start-up.
    // The temporaries of this process's own writes are left alone, so it may run beside them.
    std::size_t remove_stale_temporaries() const;
    // The same for another thread: it holds no DataFolder and logs nothing; the line is then
    // log_stale_temporaries' on the frame thread.
    static std::size_t remove_stale_temporaries_in(const std::string& root);
    static void log_stale_temporaries(std::size_t removed);

    // Bytes free for this app on the data folder's file system; UINT64_MAX when unknown.
    std::uint64_t free_bytes() const;
    // For tests: what free_bytes() answers instead of the file system. Empty to remove.
    void set_free_space_hook(std::function<std::uint64_t()> hook) { m_free_space = std::move(hook); }

    // For tests: called with the target of every write before its bytes go out; a non-zero
    // errno (ENOSPC, EIO) fails that write as the disk would. Empty to remove.
    using WriteFailureHook = std::function<int(std::string_view path)>;
    void set_write_failure_hook(WriteFailureHook hook) { m_write_failure = std::move(hook); }

    // Sets the file's modification time to now, as a rewrite of the same bytes would.
    Result<void> touch(std::string_view path) const;

    // Removing a file that is not there is success; a folder is not removed.
    Result<void> remove_file(std::string_view path) const;

    // Names of the files directly inside the folder whose whole name matches the pattern,
    // sorted by name (byte order). In the pattern "*" matches any run of characters and "?"
    // one character; everything else matches itself, case included ("*.jpg" misses "A.JPG").
    Result<std::vector<std::string>> list_files(std::string_view folder, std::string_view pattern) const;

    // Removes the files directly inside the folder whose name the predicate accepts; gives
    // how many went. Stops at the first file that cannot be removed.
    Result<std::size_t> remove_all_files_matching(std::string_view folder,
        const std::function<bool(std::string_view name)>& predicate) const;

    // Whole-name match of the pattern language of list_files.
    static bool matches(std::string_view pattern, std::string_view name);

private:
    struct WriteOutcome;
    WriteOutcome write_once(std::string_view path, const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
        Flush flush) const;
    // Removes the oldest files whose names hold "|" until `wanted` bytes have gone; gives the
    // number of files and bytes removed.
    std::pair<std::size_t, std::uint64_t> free_cached_pictures(std::uint64_t wanted) const;
    // Beside the target, named for this process and this write.
    static std::filesystem::path temporary_for(const std::filesystem::path& target);

    std::string m_root;
    struct KnownFolders;
    std::shared_ptr<KnownFolders> m_known_folders;
    WriteFailureHook m_write_failure;
    std::function<std::uint64_t()> m_free_space;
};

}
