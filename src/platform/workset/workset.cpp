#include "platform/workset/workset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/filecalls.h"
#include "platform/fileio.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/system.h"


namespace vorn {

namespace {

fs::path named(std::string_view prefix, const fs::path& work) {
    fs::path name = pathOf(prefix);
    name += work.filename();
    fs::path parent = work.parent_path();
    return parent.empty() ? name : parent / name;
}

fs::path parentOf(const fs::path& work) {
    fs::path p = work.parent_path();
    return p.empty() ? fs::path(".") : p;
}

bool present(const fs::path& p) { return entryType(p) != EntryType::none; }

// A directory of our own at `p`, not a link: the only kind a commit made.
bool ownDirectory(const fs::path& p) { return entryType(p) == EntryType::directory && !ownedByAnotherUser(p); }

#ifndef _WIN32

// The two directories exchanged in one step; false where the system or the
// file system cannot (the caller renames in two steps then).
bool exchange(const fs::path& a, const fs::path& b) {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kExchange = 1u << 1;  // RENAME_EXCHANGE
    return sys::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) == 0;
#else
    (void)a;
    (void)b;
    return false;
#endif
}

std::string identityOf(const fs::path& p) {
    struct stat st {};
    if (sys::stat(p.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mtim.tv_nsec);
}

// Renames a file over another in one step; false with errno EXDEV when they
// lie on different file systems.
bool replaceBy(const fs::path& from, const fs::path& to, bool& otherVolume) {
    otherVolume = false;
    if (sys::rename(from.c_str(), to.c_str()) == 0) return true;
    otherVolume = errno == EXDEV;
    return false;
}

void syncDirectory(const fs::path& dir) {
    int fd = sys::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncToDisk(fd);
    sys::close(fd);
}

// Whether a changed file may take its new text in place: a plain file of one
// link (no other name sees the change), one this user may write, with room
// for the text in the blocks it has (no write can then find the disk full).
// The facts of its read tell, else a look at it. Its length goes to `size`.
bool mayOverwrite(const Directory& dir, const ChangedFile& f, long long& size) {
    FileFacts facts = f.facts;
    if (!facts.known) {
        static const uid_t me = ::geteuid();
        struct stat st {};
        if (sys::fstatat(dir.fd, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
        facts.size = st.st_size;
        facts.allocated = static_cast<long long>(st.st_blocks) * 512;
        facts.single = st.st_nlink == 1;
        facts.writable = me == 0 || (st.st_uid == me && (st.st_mode & S_IWUSR) != 0);
    }
    size = facts.size;
    return facts.single && facts.writable &&
           static_cast<long long>(f.text.size()) <= std::max(facts.size, facts.allocated);
}

// The file's bytes made `bytes` in place (a link never followed), flushed to
// disk when asked. `size` is its length when known (from mayOverwrite: the
// file is there), else -1 (a missing file is made).
bool overwrite(const Directory& dir, const std::string& name, std::string_view bytes, long long size, bool sync) {
    const int made = size < 0 ? O_CREAT : 0;
    OutFile file{sys::openat(dir.fd, name.c_str(), O_WRONLY | made | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666), true};
    if (file.fd < 0) return false;
    if (size < 0) {
        struct stat st {};
        file.good = sys::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode);
        size = st.st_size;
    }
    faultPoint();
    if (writeFails(name)) file.good = false;
    writeAll(file, bytes);
    if (file.good && size > static_cast<long long>(bytes.size()))
        file.good = sys::ftruncate(file.fd, static_cast<off_t>(bytes.size())) == 0;
    if (sync && file.good) file.good = syncToDisk(file.fd);
    return closeFile(file);
}

#else  // _WIN32

bool exchange(const fs::path&, const fs::path&) { return false; }

std::string identityOf(const fs::path& p) {
    WIN32_FILE_ATTRIBUTE_DATA d {};
    if (!::GetFileAttributesExW(systemPath(p).c_str(), GetFileExInfoStandard, &d)) return "";
    return std::to_string(d.nFileSizeHigh) + " " + std::to_string(d.nFileSizeLow) + " " +
           std::to_string(d.ftLastWriteTime.dwHighDateTime) + " " + std::to_string(d.ftLastWriteTime.dwLowDateTime);
}

// A read-only work file is replaced, as on POSIX, and the new file keeps the
// attribute; a read-only shape file is refused before (mayReplace).
bool replaceBy(const fs::path& from, const fs::path& to, bool& otherVolume) {
    otherVolume = false;
    if (replaceKeepingReadOnly(from, to)) return true;
    otherVolume = ::GetLastError() == ERROR_NOT_SAME_DEVICE;
    return false;
}

void syncDirectory(const fs::path&) {}

// Windows: every changed file goes through a copy renamed over it.
bool mayOverwrite(const Directory&, const ChangedFile&, long long&) { return false; }

bool overwrite(const Directory& dir, const std::string& name, std::string_view bytes, long long, bool) {
    return writeNewFile(dir, pathOf(name), bytes);
}

#endif

// A link of the file `from` at `to`, or a copy where the file system has no links.
bool linkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    sys::create_hard_link(systemPath(from), systemPath(to), ec);
    if (!ec) return true;
    if (present(to)) return false;
    return copyNewFile(from, to);
}

// The shape file a staged image replaces: a link is followed to the file it names.
fs::path shapeTargetOf(const fs::path& shape) {
    std::error_code ec;
    if (sys::is_symlink(shape, ec)) {
        fs::path t = sys::canonical(shape, ec);
        if (!ec) return t;
    }
    return shape;
}

// The journal: one line a fact, each name as its length, ':' and its bytes,
// so no byte of a name can end a line.
void putName(std::string& out, const std::string& name) {
    out += std::to_string(name.size());
    out += ':';
    out += name;
}

// A length of at most `digits` digits, ':' and that many bytes, taken off
// the front of `in`.
bool takeCounted(std::string_view& in, std::size_t digits, std::string_view& bytes) {
    std::size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > digits) return false;
    std::size_t n = 0;
    for (char c : in.substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(colon + 1);
    if (n > in.size()) return false;
    bytes = in.substr(0, n);
    in.remove_prefix(n);
    return true;
}

bool takeName(std::string_view& in, std::string& name) {
    std::string_view bytes;
    if (!takeCounted(in, 9, bytes)) return false;
    name.assign(bytes);
    return true;
}

struct Journal {
    std::string shapeIdentity;  // empty when no image was staged
    std::vector<WorkSetWrite::Keep> kept;
};

std::string journalText(const WorkSetWrite& w) {
    std::string text = "vorn work set 1\n";
    if (w.shape) {
        text += "shape ";
        putName(text, w.shapeIdentity);
        text += '\n';
    }
    for (const auto& k : w.kept) {
        text += "keep ";
        putName(text, k.entry);
        text += ' ';
        putName(text, textOf(k.dir));
        text += ' ';
        putName(text, k.name);
        text += '\n';
    }
    return text;
}

bool readJournal(const fs::path& marker, Journal& j) {
    std::vector<std::uint8_t> bytes;
    if (readWholeFile(marker, bytes) != ReadResult::ok) return false;
    std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (in.empty()) return true;  // the marker of a set still being made
    constexpr std::string_view kHead = "vorn work set 1\n";
    if (!in.starts_with(kHead)) return false;
    in.remove_prefix(kHead.size());
    while (!in.empty()) {
        if (in.starts_with("shape ")) {
            in.remove_prefix(6);
            if (!takeName(in, j.shapeIdentity)) return false;
        } else if (in.starts_with("keep ")) {
            in.remove_prefix(5);
            WorkSetWrite::Keep k;
            std::string dir;
            if (!takeName(in, k.entry) || !in.starts_with(' ')) return false;
            in.remove_prefix(1);
            if (!takeName(in, dir) || !in.starts_with(' ')) return false;
            in.remove_prefix(1);
            if (!takeName(in, k.name)) return false;
            k.dir = pathOf(dir);
            j.kept.push_back(std::move(k));
        } else {
            return false;
        }
        if (!in.starts_with('\n')) return false;
        in.remove_prefix(1);
    }
    return true;
}

// The entries of a directory ("." and ".." left out), in byte order.
bool entriesOf(const fs::path& dir, std::vector<std::string>& names) {
    return listDirectory(dir, names) == ListResult::ok;
}

// The entries, and which of them are directories (a link is none), as the
// listing tells without a call per entry where the system says the type.
struct Listing {
    std::vector<std::string> names;  // in byte order
    std::vector<bool> dirs;          // by the index into names
};

bool listingOf(const fs::path& dir, Listing& l) {
    std::vector<std::pair<std::string, bool>> found;
#ifndef _WIN32
    sys::DirStream* d = sys::opendir(dir.c_str());
    if (d == nullptr) return false;
    for (;;) {
        errno = 0;
        const dirent* e = sys::readdir(d);
        if (e == nullptr) break;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = sys::fstatat(sys::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        found.emplace_back(std::string(name), isDir);
    }
    bool failed = errno != 0;
    sys::closedir(d);
    if (failed) return false;
#else
    if (listDirectory(dir, l.names, l.dirs) != ListResult::ok) return false;
    for (std::size_t i = 0; i < l.names.size(); ++i) found.emplace_back(std::move(l.names[i]), l.dirs[i]);
#endif
    std::sort(found.begin(), found.end());
    l.names.clear();
    l.dirs.clear();
    for (auto& [name, isDir] : found) {
        l.names.push_back(std::move(name));
        l.dirs.push_back(isDir);
    }
    return true;
}


// Moves every subdirectory of `from` into `to` where `to` has no entry of its name.
bool moveDirectories(const fs::path& from, const fs::path& to) {
    Listing l;
    if (!listingOf(from, l)) return false;
    bool ok = true;
    for (std::size_t i = 0; i < l.names.size(); ++i) {
        if (!l.dirs[i]) continue;
        const std::string& n = l.names[i];
        fs::path a = from / pathOf(n), b = to / pathOf(n);
        if (present(b)) {
            ok = false;
            continue;
        }
        faultPoint();
        if (!renameEntry(a, b)) ok = false;
    }
    return ok;
}

// Removes a set that is no longer wanted: its files and then itself. A
// subdirectory found in it (none should be) is moved into the work directory
// when that has no entry of its name, else the set is left where it is.
bool removeSet(const fs::path& set, const fs::path& work) {
    if (!present(set)) return true;
    if (!ownDirectory(set)) return false;
    Listing l;
    if (!listingOf(set, l)) return false;
    bool ok = true;
    for (std::size_t i = 0; i < l.names.size(); ++i) {
        const std::string& n = l.names[i];
        fs::path p = set / pathOf(n);
        faultPoint();
        if (l.dirs[i] ? present(work / pathOf(n)) || !renameEntry(p, work / pathOf(n)) : !removeEntry(p)) ok = false;
    }
    if (!ok) return false;
    faultPoint();
    return removeEntry(set);
}

// The kept links, from the old set; one already there as the same file counts
// as made.
bool makeKept(const fs::path& parent, const fs::path& oldSet, const std::vector<WorkSetWrite::Keep>& kept) {
    bool ok = true;
    for (const auto& k : kept) {
        fs::path dir = parent / k.dir, to = dir / pathOf(k.name), from = oldSet / pathOf(k.entry);
        faultPoint();
        if (!makeDirectories(dir) || !ownDirectory(dir)) {
            ok = false;
            continue;
        }
        if (present(to)) {
            if (!present(from) || !sameFile(from, to)) ok = ok && !present(from);
            continue;
        }
        faultPoint();
        if (present(from) && !linkOrCopy(from, to)) ok = false;
    }
    return ok;
}

// The staged image, when there is one, replaces the shape file, if that is
// still the file it was staged against; the image goes in any case. False
// when an image was there and the shape file was left as it is.
bool shapeFromImage(const fs::path& image, const fs::path& shapePath, const std::string& identity) {
    if (!present(image)) return true;
    fs::path target = shapeTargetOf(shapePath);
    bool written = false;
    if (!identity.empty() && identityOf(target) == identity && mayReplace(target)) {
        bool otherVolume = false;
        faultPoint();
        written = replaceBy(image, target, otherVolume);
        if (!written && otherVolume) {
            std::vector<std::uint8_t> bytes;
            written = readWholeFile(image, bytes) == ReadResult::ok &&
                      replaceFile(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
    }
    if (written) syncDirectory(parentOf(target));
    faultPoint();
    removeEntry(image);
    return written;
}

// What comes after the exchange, for a commit and for its recovery: the shape
// file from the image, the kept files, the marker, the old set.
Recovery finishSet(const fs::path& work, const fs::path& oldSet, const fs::path& shapePath) {
    Journal j;
    fs::path marker = work / pathOf(kSetMarker), image = work / pathOf(kSetImage);
    if (!readJournal(marker, j)) return Recovery::failed;
    Recovery result = shapeFromImage(image, shapePath, j.shapeIdentity) ? Recovery::finished : Recovery::shapeLeft;
    if (!makeKept(parentOf(work), oldSet, j.kept)) return Recovery::failed;
    faultPoint();
    if (!removeEntry(marker)) return Recovery::failed;
    if (!removeSet(oldSet, work)) return Recovery::failed;
    return result;
}

// `names` in byte order, as listDirectory gives them and as sorted() makes them.
bool contains(const std::vector<std::string>& names, const std::string& n) {
    return std::binary_search(names.begin(), names.end(), n);
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}


// The record of changed files: the journal's line forms, a line for the
// shape file's image ("shape IDENTITY"), one a file ("place NAME TEXT", or
// "stage NAME COPY"), and a last line "end COUNT SUM": the count of file
// lines and a check sum of every byte before it, so a record cut off part-way
// (or one partly on disk after a power loss) is told from a whole one.
constexpr std::string_view kIntentHead = "vorn changed files 1\n";
constexpr std::string_view kStagePrefix = ".vorn-s";

std::uint64_t checkSum(std::string_view bytes) {
    std::uint64_t h = 0xCBF29CE484222325u;  // FNV-1a, 64 bits
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    return h;
}

std::string hex16(std::uint64_t v) {
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = "0123456789abcdef"[v & 15];
    return s;
}

// A copy's name: ".vorn-s" and the file's place in the record, five digits of base 36.
std::string stageName(std::size_t index) {
    std::string name(kStagePrefix);
    std::string digits;
    for (int i = 0; i < 5; ++i, index /= 36) digits += "0123456789abcdefghijklmnopqrstuvwxyz"[index % 36];
    name.append(digits.rbegin(), digits.rend());
    return name;
}
constexpr std::size_t kMostStaged = 36u * 36u * 36u * 36u * 36u;

bool isStageName(std::string_view name) {
    if (name.size() != kStagePrefix.size() + 5 || !name.starts_with(kStagePrefix)) return false;
    for (char c : name.substr(kStagePrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// One name inside the work directory, nothing that leads out of it.
bool plainEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

struct Intent {
    std::string shapeIdentity;  // empty: no image
    struct Entry {
        std::string name;
        bool inPlace = false;
        std::string_view text;  // written in place
        long long size = -1;    // then the file's length before, when known
        std::string stage;      // else the copy renamed over it
    };
    std::vector<Entry> entries;
};

void putIntentEntry(std::string& out, const Intent::Entry& e) {
    out += e.inPlace ? "place " : "stage ";
    putName(out, e.name);
    out += ' ';
    if (e.inPlace) {
        out += std::to_string(e.text.size());
        out += ':';
        out += e.text;
    } else {
        putName(out, e.stage);
    }
    out += '\n';
}

std::string intentText(const Intent& in) {
    std::string text(kIntentHead);
    if (!in.shapeIdentity.empty()) {
        text += "shape ";
        putName(text, in.shapeIdentity);
        text += '\n';
    }
    for (const Intent::Entry& e : in.entries) putIntentEntry(text, e);
    text += "end " + std::to_string(in.entries.size()) + " " + hex16(checkSum(text)) + "\n";
    return text;
}

// False for a record that is not whole: cut off, or not one of ours.
bool parseIntent(std::string_view all, Intent& in) {
    std::size_t endAt = all.rfind("end ");
    if (!all.starts_with(kIntentHead) || endAt == std::string_view::npos || !all.ends_with('\n')) return false;
    const std::string_view body = all.substr(0, endAt);
    std::string_view tail = all.substr(endAt + 4);
    tail.remove_suffix(1);
    std::string_view in2 = body.substr(kIntentHead.size());
    while (!in2.empty()) {
        if (in2.starts_with("shape ")) {
            in2.remove_prefix(6);
            if (!takeName(in2, in.shapeIdentity) || in.shapeIdentity.empty()) return false;
        } else if (in2.starts_with("place ") || in2.starts_with("stage ")) {
            Intent::Entry e;
            e.inPlace = in2.starts_with("place ");
            in2.remove_prefix(6);
            if (!takeName(in2, e.name) || !plainEntryName(e.name) || !in2.starts_with(' ')) return false;
            in2.remove_prefix(1);
            if (e.inPlace) {
                if (!takeCounted(in2, 10, e.text)) return false;
            } else if (!takeName(in2, e.stage) || !isStageName(e.stage)) {
                return false;
            }
            in.entries.push_back(std::move(e));
        } else {
            return false;
        }
        if (!in2.starts_with('\n')) return false;
        in2.remove_prefix(1);
    }
    return tail == std::to_string(in.entries.size()) + " " + hex16(checkSum(body));
}

// Many files written in place: while they are written, a helper thread
// flushes the file system again and again, each flush taking what is written
// by then, so the disk takes the first files while the later ones are being
// written and the flush that counts, after the last write, has less to wait for.
// It changes no order of the writes: that last flush still stands between
// them and the shape file. Its own flushes' errors are the last one's to tell.
// It flushes once a step of files more is written, so that on a fast disk it
// does not flush after every few files.
constexpr std::size_t kFlushAheadFiles = 512;

std::jthread flushAhead(int fd, const std::atomic<std::size_t>& written) {
#if defined(__linux__)
    auto flushing = [fd, &written](std::stop_token stop) {
        std::size_t flushed = 0;
        while (!stop.stop_requested()) {
            const std::size_t now = written.load(std::memory_order_relaxed);
            if (now >= flushed + kFlushAheadFiles) {
                syncFileSystem(fd);
                flushed = now;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    };
    try {
        return std::jthread(flushing);
    } catch (const std::system_error&) {
        return {};  // no thread to be had: the last flush does it all
    }
#else
    (void)fd;
    (void)written;
    return {};
#endif
}

// The record carried out: each file written or its copy renamed over it, the
// image over the shape file, the record removed. A copy no longer there was
// renamed already. Run again on the same record, it ends the same.
Recovery carryOut(const Directory& dir, const fs::path& work, const Intent& in, const fs::path& shapePath) {
    std::atomic<std::size_t> written{0};
    std::jthread ahead;
    if (in.entries.size() >= kFlushAheadFiles) ahead = flushAhead(dir.fd, written);
    for (const Intent::Entry& e : in.entries) {
        faultPoint();
        if (e.inPlace) {
            if (!overwrite(dir, e.name, e.text, e.size, false)) return Recovery::stuck;
            written.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        fs::path copy = work / pathOf(e.stage);
        if (!present(copy)) continue;
        bool otherVolume = false;
        if (!replaceBy(copy, work / pathOf(e.name), otherVolume)) return Recovery::stuck;
    }
    // The texts written in place are not flushed one by one: before the shape
    // file takes its new bytes and the record goes, they are all on disk, so
    // that a power cut cannot leave a new shape file beside old or torn work
    // files with no record to finish them.
    faultPoint();
    if (ahead.joinable()) {
        ahead.request_stop();
        ahead.join();
    }
    if (!in.entries.empty() && !syncFileSystem(dir.fd)) return Recovery::stuck;
    const bool shapeWritten = shapeFromImage(work / pathOf(kSetImage), shapePath, in.shapeIdentity);
    faultPoint();
    if (!removeEntry(work / pathOf(kIntentRecord))) return Recovery::stuck;
    return shapeWritten ? Recovery::finished : Recovery::shapeLeft;
}

// A record not yet whole: nothing was written in its name but the copies and
// the image, which go, and then the record.
bool undoIntent(const fs::path& work, const std::vector<std::string>& copies) {
    bool ok = true;
    for (const std::string& c : copies) {
        faultPoint();
        ok = removeEntry(work / pathOf(c)) && ok;
    }
    faultPoint();
    ok = removeEntry(work / pathOf(kSetImage)) && ok;
    faultPoint();
    return removeEntry(work / pathOf(kIntentRecord)) && ok;
}

Recovery recoverIntent(const fs::path& work, const fs::path& shapePath) {
    Directory dir;
    if (openExistingWorkDirectory(work, dir) != WorkPlace::opened) return Recovery::stuck;
    std::vector<std::uint8_t> bytes;
    if (readWholeFile(work / pathOf(kIntentRecord), bytes) != ReadResult::ok) return Recovery::stuck;
    Intent in;
    if (parseIntent(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), in))
        return carryOut(dir, work, in, shapePath);
    // The copies, and a temporary file a kill left while the image was written.
    std::vector<std::string> names, copies;
    if (!entriesOf(work, names)) return Recovery::stuck;
    for (std::string& n : names)
        if (isTemporaryName(n)) copies.push_back(std::move(n));
    return undoIntent(work, copies) ? Recovery::undone : Recovery::stuck;
}

} // namespace

WorkSetWrite::~WorkSetWrite() {
    if (!begun) return;
    // Not committed: the new set goes, and with it nothing of the old.
    fs::path keptWork = work;
    begun = false;
    moveDirectories(newSet, keptWork);
    removeSet(newSet, keptWork);
}

bool beginWorkSet(const fs::path& workDir, WorkSetWrite& w) {
    w.work = workDir;
    w.parent = parentOf(workDir);
    w.newSet = named(kNewSetPrefix, workDir);
    std::error_code ec;
    faultPoint();
    if (!sys::create_directory(systemPath(w.newSet), ec) || ec) return false;
    w.begun = true;
    // The new set gets the old one's permission bits.
    if (entryType(workDir, true) == EntryType::directory) copyPermissions(workDir, w.newSet);
    faultPoint();
    return openDirectory(w.newSet, w.stage) && writeNewFile(w.stage, pathOf(kSetMarker), "");
}

void dropWorkFile(WorkSetWrite& w, std::string_view name) { w.dropped.emplace_back(name); }

void carryOnlyNamed(WorkSetWrite& w) { w.carryAll = false; }

void carryWorkFile(WorkSetWrite& w, std::string_view name) { w.carried.emplace_back(name); }

void keepWorkFile(WorkSetWrite& w, std::string_view name, const fs::path& dir, std::string_view keptName) {
    w.kept.push_back({std::string(name), dir, std::string(keptName)});
}

bool stageShape(WorkSetWrite& w, const fs::path& shapePath, std::string_view image) {
    if (!w.begun) return false;
    w.shapeTarget = shapeTargetOf(shapePath);
    if (!mayReplace(w.shapeTarget)) return false;
    w.shapeIdentity = identityOf(w.shapeTarget);
    if (w.shapeIdentity.empty()) return false;
    faultPoint();
    if (!writeNewFileLike(w.stage, pathOf(kSetImage), image, w.shapeTarget)) return false;
    w.shape = true;
    return true;
}

CommitResult commitWorkSet(WorkSetWrite& w) {
    if (!w.begun) return CommitResult::refused;
    const bool hadWork = present(w.work);
    if (hadWork && !ownDirectory(w.work)) return CommitResult::refused;
    Listing listed;
    std::vector<std::string> staged;
    if ((hadWork && !listingOf(w.work, listed)) || !entriesOf(w.newSet, staged)) return CommitResult::refused;
    const std::vector<std::string>& old = listed.names;
    std::vector<std::string> keptNames;
    for (const auto& k : w.kept) {
        if (!contains(old, k.entry) || present(w.parent / k.dir / pathOf(k.name))) return CommitResult::refused;
        keptNames.push_back(k.entry);
    }
    keptNames = sorted(std::move(keptNames));
    const std::vector<std::string> dropped = sorted(w.dropped), carried = sorted(w.carried);

    // The old files the new set has no file of, carried over.
    for (std::size_t i = 0; i < old.size(); ++i) {
        const std::string& n = old[i];
        if (listed.dirs[i]) continue;  // moved below, once nothing can fail
        if (isTemporaryName(n) || contains(staged, n) || contains(dropped, n) || contains(keptNames, n)) continue;
        if (!w.carryAll && !contains(carried, n)) continue;
        faultPoint();
        if (!linkOrCopy(w.work / pathOf(n), w.newSet / pathOf(n))) return CommitResult::refused;
    }
    faultPoint();
    if (!writeNewFile(w.stage, pathOf(kSetMarker), journalText(w))) return CommitResult::refused;
    if (hadWork && !moveDirectories(w.work, w.newSet)) return CommitResult::refused;

    // The exchange: from here on the new set is the work directory.
    fs::path oldSet = w.newSet;
    faultPoint();
    bool swapped = hadWork && exchange(w.newSet, w.work);
    if (!swapped) {
        if (hadWork) {
            oldSet = named(kOldSetPrefix, w.work);
            if (present(oldSet) || !renameEntry(w.work, oldSet)) return CommitResult::refused;
            faultPoint();
        }
        if (!renameEntry(w.newSet, w.work)) {
            // Put the old set back; the new one goes with the WorkSetWrite.
            if (hadWork) renameEntry(oldSet, w.work);
            return CommitResult::refused;
        }
    }
    w.begun = false;
    Recovery r = finishSet(w.work, hadWork ? oldSet : fs::path(), w.shapeTarget);
    if (r == Recovery::failed) {
        // The marker stays for the next run to finish; a shape file not yet
        // replaced is not replaced later by a run that did not ask for it.
        if (present(w.work / pathOf(kSetImage))) {
            removeEntry(w.work / pathOf(kSetImage));
            return CommitResult::shapeLeft;
        }
    }
    if (r == Recovery::shapeLeft) return CommitResult::shapeLeft;
    return CommitResult::committed;
}

CommitResult commitWorkFiles(const fs::path& workDir, const std::vector<ChangedFile>& files, const fs::path& shapePath,
                             std::string_view image) {
    Directory dir;
    if (files.size() > kMostStaged || openExistingWorkDirectory(workDir, dir) != WorkPlace::opened ||
        !writeFreshFile(dir, pathOf(kIntentRecord), ""))
        return CommitResult::refused;
    Intent in;
    std::vector<std::string> copies;
    auto refuse = [&] {
        undoIntent(workDir, copies);
        return CommitResult::refused;
    };
    in.entries.reserve(files.size());
    for (const ChangedFile& f : files) {
        Intent::Entry e;
        e.name = f.name;
        e.inPlace = mayOverwrite(dir, f, e.size);
        if (e.inPlace) {
            e.text = f.text;
        } else {
            e.stage = stageName(copies.size());
            copies.push_back(e.stage);
            if (!writeFreshFile(dir, pathOf(e.stage), f.text)) return refuse();
        }
        in.entries.push_back(std::move(e));
    }
    if (!shapePath.empty()) {
        const fs::path target = shapeTargetOf(shapePath);
        in.shapeIdentity = identityOf(target);
        if (!mayReplace(target) || in.shapeIdentity.empty() || !writeNewFileLike(dir, pathOf(kSetImage), image, target)) {
            refuse();
            return CommitResult::shapeRefused;
        }
    }
    // The record whole and on disk: from here on the next run finishes it.
    faultPoint();
    if (!overwrite(dir, std::string(kIntentRecord), intentText(in), -1, true)) return refuse();
    faultPoint();
    syncDirectory(workDir);
    switch (carryOut(dir, workDir, in, shapePath)) {
    case Recovery::finished: return CommitResult::committed;
    case Recovery::shapeLeft: return CommitResult::shapeLeft;
    default: return CommitResult::pending;
    }
}

Recovery recoverWorkSet(const fs::path& workDir, const fs::path& shapePath) {
    if (present(workDir / pathOf(kIntentRecord))) return recoverIntent(workDir, shapePath);
    const fs::path newSet = named(kNewSetPrefix, workDir), oldSet = named(kOldSetPrefix, workDir);
    const bool hasNew = present(newSet), hasOld = present(oldSet), hasWork = present(workDir);
    if (!hasNew && !hasOld) {
        // Only a work directory that still holds a marker was interrupted.
        if (!hasWork || !present(workDir / pathOf(kSetMarker))) return Recovery::none;
    }
    if ((hasNew && !ownDirectory(newSet)) || (hasOld && !ownDirectory(oldSet)) ||
        (hasWork && !ownDirectory(workDir)))
        return Recovery::failed;
    const bool newMarked = hasNew && present(newSet / pathOf(kSetMarker));
    if (newMarked) {
        if (hasWork) {
            // Not exchanged: the new set is undone.
            if (!moveDirectories(newSet, workDir) || !removeSet(newSet, workDir)) return Recovery::failed;
            return Recovery::undone;
        }
        if (!hasOld) {
            // The first set of a work directory, not yet in place.
            if (!removeSet(newSet, workDir)) return Recovery::failed;
            return Recovery::undone;
        }
        // Half-way through the two renames: the new set goes into place.
        faultPoint();
        if (!renameEntry(newSet, workDir)) return Recovery::failed;
        return finishSet(workDir, oldSet, shapePath);
    }
    if (hasWork && present(workDir / pathOf(kSetMarker))) {
        fs::path from = hasOld ? oldSet : hasNew ? newSet : fs::path();
        if (hasOld && hasNew && !removeSet(newSet, workDir)) return Recovery::failed;
        return finishSet(workDir, from, shapePath);
    }
    if (!hasWork && hasOld && !hasNew) {
        // The old set moved aside and no new one: it goes back.
        return renameEntry(oldSet, workDir) ? Recovery::undone : Recovery::failed;
    }
    // Leftovers of a commit that was all but done.
    if (!removeSet(newSet, workDir) || !removeSet(oldSet, workDir)) return Recovery::failed;
    return Recovery::finished;
}

} // namespace vorn
