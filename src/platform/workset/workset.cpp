#include "platform/workset/workset.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/fileio.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/system.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#endif

namespace vorn {

namespace fs = std::filesystem;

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

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A directory of our own at `p`, not a link: the only kind a commit made.
bool ownDirectory(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    return !ec && fs::is_directory(st) && !ownedByAnotherUser(p);
}

#ifndef _WIN32

// The two directories exchanged in one step; false where the system or the
// file system cannot (the caller renames in two steps then).
bool exchange(const fs::path& a, const fs::path& b) {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kExchange = 1u << 1;  // RENAME_EXCHANGE
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) == 0;
#else
    (void)a;
    (void)b;
    return false;
#endif
}

std::string identityOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mtim.tv_nsec);
}

// Renames a file over another in one step; false with errno EXDEV when they
// lie on different file systems.
bool replaceBy(const fs::path& from, const fs::path& to, bool& otherVolume) {
    otherVolume = false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    otherVolume = errno == EXDEV;
    return false;
}

void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncToDisk(fd);
    ::close(fd);
}

#else  // _WIN32

bool exchange(const fs::path&, const fs::path&) { return false; }

std::string identityOf(const fs::path& p) {
    WIN32_FILE_ATTRIBUTE_DATA d {};
    if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return "";
    return std::to_string(d.nFileSizeHigh) + " " + std::to_string(d.nFileSizeLow) + " " +
           std::to_string(d.ftLastWriteTime.dwHighDateTime) + " " + std::to_string(d.ftLastWriteTime.dwLowDateTime);
}

bool replaceBy(const fs::path& from, const fs::path& to, bool& otherVolume) {
    otherVolume = false;
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    otherVolume = ::GetLastError() == ERROR_NOT_SAME_DEVICE;
    return false;
}

void syncDirectory(const fs::path&) {}

#endif

// A link of the file `from` at `to`, or a copy where the file system has no links.
bool linkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (!ec) return true;
    if (present(to)) return false;
    return fs::copy_file(from, to, ec) && !ec;
}

// The shape file a staged image replaces: a link is followed to the file it names.
fs::path shapeTargetOf(const fs::path& shape) {
    std::error_code ec;
    if (fs::is_symlink(shape, ec)) {
        fs::path t = fs::canonical(shape, ec);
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

bool takeName(std::string_view& in, std::string& name) {
    std::size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    std::size_t n = 0;
    for (char c : in.substr(0, colon)) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    in.remove_prefix(colon + 1);
    if (n > in.size()) return false;
    name.assign(in.substr(0, n));
    in.remove_prefix(n);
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
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (e == nullptr) break;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        found.emplace_back(std::string(name), isDir);
    }
    bool failed = errno != 0;
    ::closedir(d);
    if (failed) return false;
#else
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        fs::file_status st = it->symlink_status(typeError);
        found.emplace_back(textOf(it->path().filename()), !typeError && fs::is_directory(st));
    }
    if (ec) return false;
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
        std::error_code ec;
        fs::rename(a, b, ec);
        if (ec) ok = false;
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
        std::error_code ec;
        faultPoint();
        if (l.dirs[i]) {
            if (present(work / pathOf(n))) {
                ok = false;
                continue;
            }
            fs::rename(p, work / pathOf(n), ec);
        } else {
            fs::remove(p, ec);
        }
        if (ec) ok = false;
    }
    if (!ok) return false;
    std::error_code ec;
    faultPoint();
    fs::remove(set, ec);
    return !ec;
}

// The kept links, from the old set; one already there as the same file counts
// as made.
bool makeKept(const fs::path& parent, const fs::path& oldSet, const std::vector<WorkSetWrite::Keep>& kept) {
    bool ok = true;
    for (const auto& k : kept) {
        fs::path dir = parent / k.dir, to = dir / pathOf(k.name), from = oldSet / pathOf(k.entry);
        std::error_code ec;
        faultPoint();
        fs::create_directories(dir, ec);
        if (ec || !ownDirectory(dir)) {
            ok = false;
            continue;
        }
        if (present(to)) {
            if (!present(from) || !fs::equivalent(from, to, ec)) ok = ok && !present(from);
            continue;
        }
        faultPoint();
        if (present(from) && !linkOrCopy(from, to)) ok = false;
    }
    return ok;
}

// What comes after the exchange, for a commit and for its recovery: the shape
// file from the image, the kept files, the marker, the old set.
Recovery finishSet(const fs::path& work, const fs::path& oldSet, const fs::path& shapePath) {
    Journal j;
    fs::path marker = work / pathOf(kSetMarker), image = work / pathOf(kSetImage);
    if (!readJournal(marker, j)) return Recovery::failed;
    Recovery result = Recovery::finished;
    if (present(image)) {
        fs::path target = shapeTargetOf(shapePath);
        bool written = false;
        if (!j.shapeIdentity.empty() && identityOf(target) == j.shapeIdentity && mayReplace(target)) {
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
        else result = Recovery::shapeLeft;
        std::error_code ec;
        faultPoint();
        fs::remove(image, ec);
    }
    if (!makeKept(parentOf(work), oldSet, j.kept)) return Recovery::failed;
    std::error_code ec;
    faultPoint();
    fs::remove(marker, ec);
    if (ec) return Recovery::failed;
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
    if (!fs::create_directory(w.newSet, ec) || ec) return false;
    w.begun = true;
    // The new set gets the old one's permission bits.
    fs::file_status st = fs::status(workDir, ec);
    if (!ec && fs::is_directory(st)) fs::permissions(w.newSet, st.permissions(), ec);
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
        std::error_code ec;
        if (hadWork) {
            oldSet = named(kOldSetPrefix, w.work);
            if (present(oldSet)) return CommitResult::refused;
            fs::rename(w.work, oldSet, ec);
            if (ec) return CommitResult::refused;
            faultPoint();
        }
        fs::rename(w.newSet, w.work, ec);
        if (ec) {
            // Put the old set back; the new one goes with the WorkSetWrite.
            std::error_code back;
            if (hadWork) fs::rename(oldSet, w.work, back);
            return CommitResult::refused;
        }
    }
    w.begun = false;
    Recovery r = finishSet(w.work, hadWork ? oldSet : fs::path(), w.shapeTarget);
    if (r == Recovery::failed) {
        // The marker stays for the next run to finish; a shape file not yet
        // replaced is not replaced later by a run that did not ask for it.
        std::error_code ec;
        if (present(w.work / pathOf(kSetImage))) {
            fs::remove(w.work / pathOf(kSetImage), ec);
            return CommitResult::shapeLeft;
        }
    }
    if (r == Recovery::shapeLeft) return CommitResult::shapeLeft;
    return CommitResult::committed;
}

Recovery recoverWorkSet(const fs::path& workDir, const fs::path& shapePath) {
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
        std::error_code ec;
        if (!hasOld) {
            // The first set of a work directory, not yet in place.
            if (!removeSet(newSet, workDir)) return Recovery::failed;
            return Recovery::undone;
        }
        // Half-way through the two renames: the new set goes into place.
        faultPoint();
        fs::rename(newSet, workDir, ec);
        if (ec) return Recovery::failed;
        return finishSet(workDir, oldSet, shapePath);
    }
    if (hasWork && present(workDir / pathOf(kSetMarker))) {
        fs::path from = hasOld ? oldSet : hasNew ? newSet : fs::path();
        if (hasOld && hasNew && !removeSet(newSet, workDir)) return Recovery::failed;
        return finishSet(workDir, from, shapePath);
    }
    if (!hasWork && hasOld && !hasNew) {
        // The old set moved aside and no new one: it goes back.
        std::error_code ec;
        fs::rename(oldSet, workDir, ec);
        return ec ? Recovery::failed : Recovery::undone;
    }
    // Leftovers of a commit that was all but done.
    if (!removeSet(newSet, workDir) || !removeSet(oldSet, workDir)) return Recovery::failed;
    return Recovery::finished;
}

} // namespace vorn
