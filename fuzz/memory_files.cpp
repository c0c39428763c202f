// A file system in memory for the fuzz harnesses: the calls of
// platform/filecalls.h and the listings and entry types of platform/paths.h,
// on a tree of nodes that lasts until the next input. No system call is
// made, and failures are told as the system tells them: -1 and errno, or an
// error code. There are regular files and directories, no links (a link is
// never followed because none is there); the owner is this user, the
// permission bits are kept and the owner's write bit is honoured. Each write
// moves the file's modification time on, so a file changed behind a run's
// back is seen as changed.
#include "memory_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filecalls.h"
#include "platform/paths.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// One type serves both kinds. A file's `parent` is set when it is made and not updated when it is
// renamed, so for files take the directory from the Place that found them.
struct Node {
    bool dir = false;
    std::string bytes;                                        // a file's
    // The transparent std::less<> lets find() take a string_view without building a string; the
    // map's order also makes listings come out sorted by name.
    std::map<std::string, std::size_t, std::less<>> entries;  // a directory's: name to node
    // The root's is 0, itself, so ".." at the root stays there.
    std::size_t parent = 0;                                   // a directory's
    mode_t mode = 0;                                          // the permission bits
    nlink_t links = 0;                                        // a file's names
    long long stamp = 0;                                      // the last change
};

// Holds a node index, not a pointer, because the node vector moves as it grows.
struct OpenFile {
    std::size_t node = 0;
    off_t at = 0;
    int flags = 0;
    bool used = false;
};

// Node 0 is the root. Nodes are not reused within an input.
struct Tree {
    // Only appended to until reset(), so an index stays good. A Node reference does not:
    // makeNode() may reallocate, so take references after it.
    std::vector<Node> nodes;
    // Slot i belongs to descriptor kFirstFd + i.
    std::vector<OpenFile> open;
    // Blocks handed out by mmap() and their lengths; munmap() frees one, reset() frees those left.
    std::map<const void*, std::size_t> mapped;
    // Goes up by one for each node made and each change of contents, so two changes never share a
    // stamp.
    long long clock = 0;
};
Tree gTree;

// Descriptors of the tree start here, far above any of the process's own.
constexpr int kFirstFd = 1 << 20;

// The owner of every file: this user.
const uid_t gUser = ::geteuid();
const gid_t gGroup = ::getegid();

// The helpers return 0 or a positive error code; this turns such a code into the -1 and errno of a
// system call.
int fail(int e) {
    errno = e;
    return -1;
}

// Makes the root on first use, at the start and again after each reset(), so node 0 exists for
// anyone who comes through here.
Tree& tree() {
    if (gTree.nodes.empty()) {
        gTree.nodes.emplace_back();
        gTree.nodes[0].dir = true;
        gTree.nodes[0].mode = 0755;
    }
    return gTree;
}

// Null for a number below the range, past the table or already closed. The pointer is into `open`,
// so it holds only until newDescriptor() grows that vector.
OpenFile* openOf(int fd) {
    Tree& t = tree();
    if (fd < kFirstFd || static_cast<std::size_t>(fd - kFirstFd) >= t.open.size()) return nullptr;
    OpenFile& f = t.open[static_cast<std::size_t>(fd - kFirstFd)];
    return f.used ? &f : nullptr;
}

// Where a path given relative to the descriptor `dir` starts: the root for an
// absolute path and for the working directory (the root here).
int startOf(int dir, const char* path, std::size_t& at) {
    if (path[0] == '/' || dir == AT_FDCWD) {
        at = 0;
        return 0;
    }
    const OpenFile* f = openOf(dir);
    if (f == nullptr) return EBADF;
    if (!tree().nodes[f->node].dir) return ENOTDIR;
    at = f->node;
    return 0;
}

// The directory that holds the path's last name, and that name ("" when the
// path names its start itself, "." or ".." as given). `slash`: the path ends
// in '/', so it must name a directory.
struct Place {
    std::size_t parent = 0;
    std::string_view leaf;  // inside the path given
    bool slash = false;
};

// Walks one name behind: a name is entered only when another follows it, so the last one is never
// looked up and may be missing, as creation needs. For "/a/b/../c" it enters a, then b, then steps
// back to a for "..", leaving parent a and leaf "c". The leaf views `path`, which must outlive the
// place.
int placeOf(int dir, const char* path, Place& place) {
    if (path == nullptr || path[0] == '\0') return ENOENT;
    if (int e = startOf(dir, path, place.parent)) return e;
    std::vector<Node>& nodes = tree().nodes;
    std::string_view rest = path;
    place.slash = rest.back() == '/';
    place.leaf = {};
    while (!rest.empty()) {
        std::size_t cut = rest.find('/');
        std::string_view name = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        // Drops the empty names made by doubled or trailing slashes, and "."; "/a//./b/" walks as
        // a, b.
        if (name.empty() || name == ".") continue;
        // The name before this one is a directory to go into.
        if (place.leaf == "..") {
            place.parent = nodes[place.parent].parent;
        } else if (!place.leaf.empty()) {
            auto it = nodes[place.parent].entries.find(place.leaf);
            if (it == nodes[place.parent].entries.end()) return ENOENT;
            if (!nodes[it->second].dir) return ENOTDIR;
            place.parent = it->second;
        }
        place.leaf = name;
    }
    return 0;
}

// The node a place names; ENOENT when it has none.
int nodeAt(const Place& place, std::size_t& n) {
    std::vector<Node>& nodes = tree().nodes;
    // "/" and "." end here: no leaf was left, so the place is the start itself or the directory
    // reached.
    if (place.leaf.empty()) n = place.parent;
    else if (place.leaf == "..") n = nodes[place.parent].parent;
    else {
        auto it = nodes[place.parent].entries.find(place.leaf);
        if (it == nodes[place.parent].entries.end()) return ENOENT;
        n = it->second;
    }
    // A missing name has already returned ENOENT, so a trailing slash is an error only on an
    // existing file. mkdir() relies on this to accept "new/".
    return place.slash && !nodes[n].dir ? ENOTDIR : 0;
}

int find(int dir, const char* path, std::size_t& n) {
    Place place;
    if (int e = placeOf(dir, path, place)) return e;
    return nodeAt(place, n);
}

// A name that may be made or removed: not the start itself, "." or "..".
bool plainLeaf(const Place& place) { return !place.leaf.empty() && place.leaf != ".."; }

// Does not enter the node in its parent's entries: the caller must add the name, which is what the
// starting link count of 1 stands for.
std::size_t makeNode(bool dir, mode_t mode, std::size_t parent) {
    Tree& t = tree();
    Node node;
    node.dir = dir;
    // Works like a umask of 022: 0777 becomes 0755, while 0600 stays as it is.
    node.mode = mode & 07777 & ~static_cast<mode_t>(022);
    node.parent = parent;
    node.links = 1;
    node.stamp = ++t.clock;
    t.nodes.push_back(std::move(node));
    return t.nodes.size() - 1;
}

// User 0 may write whatever the bits say, as on a real system.
bool ownerMayWrite(const Node& node) { return gUser == 0 || (node.mode & S_IWUSR) != 0; }

void fill(std::size_t n, struct stat* st) {
    const Node& node = tree().nodes[n];
    std::memset(st, 0, sizeof *st);
    st->st_dev = 1;
    // Numbers start at 1 for the root. As nodes are not reused, equal numbers mean the same file
    // until reset().
    st->st_ino = n + 1;
    st->st_mode = (node.dir ? S_IFDIR : S_IFREG) | node.mode;
    st->st_nlink = node.dir ? 2 : node.links;
    st->st_uid = gUser;
    st->st_gid = gGroup;
    st->st_size = node.dir ? 4096 : static_cast<off_t>(node.bytes.size());
    st->st_blksize = 4096;
    // Whole 4096-byte blocks counted in units of 512: 0 bytes give 0, 1 byte gives 8, 4097 bytes
    // give 16.
    st->st_blocks = (st->st_size + 4095) / 4096 * 8;
    // The stamp is spread as nanoseconds after second 1, so stamp 5 is 1 s and 5 ns. Successive
    // changes usually differ only in tv_nsec, so a comparison must include it.
    st->st_mtim.tv_sec = 1 + node.stamp / 1000000000;
    st->st_mtim.tv_nsec = node.stamp % 1000000000;
}

// Takes the lowest free slot, so the number of a closed file can come back for another one. The
// whole slot is overwritten, which puts the offset back to 0.
int newDescriptor(std::size_t n, int flags) {
    std::vector<OpenFile>& open = tree().open;
    std::size_t i = 0;
    while (i < open.size() && open[i].used) ++i;
    if (i == open.size()) open.emplace_back();
    open[i] = OpenFile{n, 0, flags, true};
    return kFirstFd + static_cast<int>(i);
}

// The access mode is a field to be masked out, not a set of bits: O_RDONLY is 0 and cannot be
// tested with a plain &.
bool readable(const OpenFile& f) { return (f.flags & O_ACCMODE) != O_WRONLY; }
bool writable(const OpenFile& f) { return (f.flags & O_ACCMODE) != O_RDONLY; }

// Whether node `n` is the directory `dir` or lies inside it.
bool within(std::size_t n, std::size_t dir) {
    // Climbs the parent links up to the root, so `n` must be a directory; only directories have
    // theirs kept up to date.
    const std::vector<Node>& nodes = tree().nodes;
    for (;;) {
        if (n == dir) return true;
        if (n == 0) return false;
        n = nodes[n].parent;
    }
}

// Reads errno when `r` is not 0, so nothing that could change errno may come between the failing
// call and this one.
void setError(std::error_code& ec, int r) {
    if (r == 0) ec.clear();
    else ec.assign(errno, std::generic_category());
}

// The absolute path of the directory or file node `n`.
std::string pathOfNode(std::size_t n, std::size_t parent) {
    // Built from the last name back to the root. Nodes don't store their names, so each step
    // searches the parent's entries for the child. The caller gives the first parent, because a
    // file may have names in several directories.
    const std::vector<Node>& nodes = tree().nodes;
    std::string path;
    while (n != 0) {
        std::string name;
        for (const auto& [entry, child] : nodes[parent].entries)
            if (child == n) name = entry;
        path = "/" + name + path;
        n = parent;
        parent = nodes[n].parent;
    }
    return path.empty() ? "/" : path;
}

} // namespace

namespace sys {

int open(const char* path, int flags, mode_t mode) { return openat(AT_FDCWD, path, flags, mode); }

int openat(int dir, const char* path, int flags, mode_t mode) {
    Place place;
    if (int e = placeOf(dir, path, place)) return fail(e);
    std::size_t n = 0;
    // ENOENT here means only the last name is missing, as its directory was found by placeOf();
    // that is the one case where O_CREAT can make a file.
    if (int e = nodeAt(place, n); e == ENOENT) {
        if ((flags & O_CREAT) == 0) return fail(ENOENT);
        if (!plainLeaf(place) || place.slash) return fail(EISDIR);
        if (!ownerMayWrite(tree().nodes[place.parent])) return fail(EACCES);
        n = makeNode(false, mode, place.parent);
        tree().nodes[place.parent].entries.emplace(place.leaf, n);
    } else if (e != 0) {
        // O_EXCL counts only together with O_CREAT, so both bits are compared at once.
        return fail(e);
    } else if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        return fail(EEXIST);
    }
    // Taken only now, since makeNode() above may have moved the nodes.
    Node& node = tree().nodes[n];
    if ((flags & O_DIRECTORY) != 0 && !node.dir) return fail(ENOTDIR);
    if (node.dir && (flags & O_ACCMODE) != O_RDONLY) return fail(EISDIR);
    if (!node.dir && (flags & O_ACCMODE) != O_RDONLY && !ownerMayWrite(node)) return fail(EACCES);
    // Truncation needs write access. The stamp moves even if the file was already empty.
    if (!node.dir && (flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
        node.bytes.clear();
        node.stamp = ++tree().clock;
    }
    return newDescriptor(n, flags);
}

int close(int fd) {
    // Numbers below the tree's range are the process's own descriptors and go to the real call;
    // read(), write() and fstat() do the same.
    if (fd < kFirstFd) return ::close(fd);
    OpenFile* f = openOf(fd);
    if (f == nullptr) return fail(EBADF);
    // Frees the slot only; the node and its bytes stay in the tree.
    f->used = false;
    return 0;
}

ssize_t read(int fd, void* buffer, std::size_t count) {
    if (fd < kFirstFd) return ::read(fd, buffer, count);
    OpenFile* f = openOf(fd);
    if (f == nullptr || !readable(*f)) return fail(EBADF);
    const Node& node = tree().nodes[f->node];
    if (node.dir) return fail(EISDIR);
    auto at = static_cast<std::size_t>(f->at);
    // The offset can lie past the end after ftruncate() has shortened the file. Without this test
    // the subtraction below would wrap around.
    if (at >= node.bytes.size()) return 0;
    std::size_t n = std::min(count, node.bytes.size() - at);
    std::memcpy(buffer, node.bytes.data() + at, n);
    f->at += static_cast<off_t>(n);
    return static_cast<ssize_t>(n);
}

// Needs no test for directories, because openat() refuses to open one for writing.
ssize_t write(int fd, const void* bytes, std::size_t count) {
    if (fd < kFirstFd) return ::write(fd, bytes, count);
    OpenFile* f = openOf(fd);
    if (f == nullptr || !writable(*f)) return fail(EBADF);
    Node& node = tree().nodes[f->node];
    // Done at each write, so appends land at the end even if another descriptor has made the file
    // longer.
    if ((f->flags & O_APPEND) != 0) f->at = static_cast<off_t>(node.bytes.size());
    auto at = static_cast<std::size_t>(f->at);
    // Also fills a gap with zeros: with the offset at 10 in a file cut to 4 bytes, writing 2 gives
    // 12 bytes, of which 4 to 9 are zero.
    if (node.bytes.size() < at + count) node.bytes.resize(at + count);
    std::memcpy(node.bytes.data() + at, bytes, count);
    f->at += static_cast<off_t>(count);
    node.stamp = ++tree().clock;
    return static_cast<ssize_t>(count);
}

// Leaves the offset where it was; growing the file pads it with zeros. Unlike write(), it gives
// EBADF for the process's own descriptors.
int ftruncate(int fd, off_t length) {
    OpenFile* f = openOf(fd);
    if (f == nullptr) return fail(EBADF);
    Node& node = tree().nodes[f->node];
    if (node.dir || !writable(*f) || length < 0) return fail(EINVAL);
    node.bytes.resize(static_cast<std::size_t>(length));
    node.stamp = ++tree().clock;
    return 0;
}

int fstat(int fd, struct stat* st) {
    if (fd < kFirstFd) return ::fstat(fd, st);
    const OpenFile* f = openOf(fd);
    if (f == nullptr) return fail(EBADF);
    fill(f->node, st);
    return 0;
}

// The flags are ignored, since there are no links to follow or not. An empty path is ENOENT
// whatever they say.
int fstatat(int dir, const char* path, struct stat* st, int) {
    std::size_t n = 0;
    if (int e = find(dir, path, n)) return fail(e);
    fill(n, st);
    return 0;
}

// The sys:: is needed: struct stat is a global type, so an unqualified call would also find the
// system's ::fstatat and be ambiguous.
int stat(const char* path, struct stat* st) { return sys::fstatat(AT_FDCWD, path, st, 0); }

int lstat(const char* path, struct stat* st) { return sys::fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }

// Only W_OK is checked against the permission bits; for reading, executing or mere existence,
// being found is enough.
int faccessat(int dir, const char* path, int mode, int) {
    std::size_t n = 0;
    if (int e = find(dir, path, n)) return fail(e);
    return (mode & W_OK) != 0 && !ownerMayWrite(tree().nodes[n]) ? fail(EACCES) : 0;
}

int mkdir(const char* path, mode_t mode) {
    Place place;
    if (int e = placeOf(AT_FDCWD, path, place)) return fail(e);
    std::size_t n = 0;
    // Anything but ENOENT means the name is taken, including ENOTDIR for an existing file written
    // with a trailing slash. "/" and ".." are refused as existing too.
    if (!plainLeaf(place) || nodeAt(place, n) != ENOENT) return fail(EEXIST);
    if (!ownerMayWrite(tree().nodes[place.parent])) return fail(EACCES);
    n = makeNode(true, mode, place.parent);
    tree().nodes[place.parent].entries.emplace(place.leaf, n);
    return 0;
}

int unlinkat(int dir, const char* path, int flags) {
    Place place;
    if (int e = placeOf(dir, path, place)) return fail(e);
    std::size_t n = 0;
    if (int e = nodeAt(place, n)) return fail(e);
    if (!plainLeaf(place)) return fail(place.leaf.empty() ? EBUSY : ENOTEMPTY);
    std::vector<Node>& nodes = tree().nodes;
    if ((flags & AT_REMOVEDIR) != 0) {
        if (!nodes[n].dir) return fail(ENOTDIR);
        if (!nodes[n].entries.empty()) return fail(ENOTEMPTY);
    } else if (nodes[n].dir) {
        return fail(EISDIR);
    }
    // The name is looked up with find() because erase() by key would need a std::string. The node
    // itself stays, so descriptors open on it can still read and write its bytes.
    nodes[place.parent].entries.erase(nodes[place.parent].entries.find(place.leaf));
    --nodes[n].links;
    return 0;
}

int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }

// All checks come before the first change, so a failed rename leaves the tree as it was. The other
// renames end up here.
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    constexpr unsigned kNoReplace = 1u << 0, kExchange = 1u << 1;
    // The two flags contradict each other: one wants the target missing, the other wants it there.
    if ((flags & ~(kNoReplace | kExchange)) != 0 || flags == (kNoReplace | kExchange)) return fail(EINVAL);
    Place a, b;
    if (int e = placeOf(fromDir, from, a)) return fail(e);
    if (int e = placeOf(toDir, to, b)) return fail(e);
    std::size_t na = 0, nb = 0;
    if (int e = nodeAt(a, na)) return fail(e);
    // Kept rather than returned at once, as a missing target is the normal case of a plain rename.
    int eb = nodeAt(b, nb);
    if (eb != 0 && eb != ENOENT) return fail(eb);
    const bool taken = eb == 0;
    if (!plainLeaf(a) || !plainLeaf(b)) return fail(EBUSY);
    std::vector<Node>& nodes = tree().nodes;
    if ((flags & kExchange) != 0) {
        if (!taken) return fail(ENOENT);
        // Neither directory may end up inside itself: exchanging /a with /a/b has b.parent equal
        // to a, so it is refused.
        if ((nodes[na].dir && na != nb && within(b.parent, na)) || (nodes[nb].dir && na != nb && within(a.parent, nb)))
            return fail(EINVAL);
        nodes[a.parent].entries.find(a.leaf)->second = nb;
        nodes[b.parent].entries.find(b.leaf)->second = na;
        if (nodes[na].dir) nodes[na].parent = b.parent;
        if (nodes[nb].dir) nodes[nb].parent = a.parent;
        return 0;
    }
    if (taken && (flags & kNoReplace) != 0) return fail(EEXIST);
    // Two names of one file: nothing is done and both names stay, as POSIX asks of rename.
    if (taken && na == nb) return 0;
    // Moving a directory below itself would cut it off from the root and leave a ring of parents
    // that within() would climb forever.
    if (nodes[na].dir && within(b.parent, na)) return fail(EINVAL);
    if (taken) {
        if (nodes[na].dir && !nodes[nb].dir) return fail(ENOTDIR);
        if (!nodes[na].dir && nodes[nb].dir) return fail(EISDIR);
        if (nodes[nb].dir && !nodes[nb].entries.empty()) return fail(ENOTEMPTY);
        --nodes[nb].links;
    }
    // The leaf views point into the callers' paths, not into the map, so erasing the old entry
    // does not disturb them. Both parents may be the same directory.
    nodes[a.parent].entries.erase(nodes[a.parent].entries.find(a.leaf));
    nodes[b.parent].entries.insert_or_assign(std::string(b.leaf), na);
    if (nodes[na].dir) nodes[na].parent = b.parent;
    return 0;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) { return renameat2(fromDir, from, toDir, to, 0); }

int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

// No lock is recorded: every open descriptor of the tree gets it at once, also when another one
// asked for the same file.
int flock(int fd, int) { return openOf(fd) != nullptr ? 0 : fail(EBADF); }

// A flush has nothing to do, and looks at no table: the rebuild's helper
// thread flushes while the run's own thread writes, and shares nothing of the
// tree with it. (The tree is for one thread only.)
int fsync(int fd) { return fd >= kFirstFd ? 0 : fail(EBADF); }

int syncfs(int fd) { return fd >= kFirstFd ? 0 : fail(EBADF); }

int fchmod(int fd, mode_t mode) {
    const OpenFile* f = openOf(fd);
    if (f == nullptr) return fail(EBADF);
    // The bits are stored as given, without the 022 mask of makeNode(). Descriptors already open
    // keep their access, because write() looks only at the flags of the open.
    tree().nodes[f->node].mode = mode & 07777;
    return 0;
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (openOf(fd) == nullptr) return fail(EBADF);
    // An id of -1 means "leave it", as for the system call. Nothing is stored, since fill()
    // reports the same owner for every node.
    bool same = owner == static_cast<uid_t>(-1) || owner == gUser;
    return same && (group == static_cast<gid_t>(-1) || group == gGroup) ? 0 : fail(EPERM);
}

// A mapping is a copy of the file's bytes, kept until it is unmapped.
void* mmap(void*, std::size_t length, int, int, int fd, off_t offset) {
    const OpenFile* f = openOf(fd);
    if (f == nullptr) return (errno = EBADF, MAP_FAILED);
    const Node& node = tree().nodes[f->node];
    if (node.dir || length == 0 || offset != 0) return (errno = EINVAL, MAP_FAILED);
    void* p = std::malloc(length);
    if (p == nullptr) return (errno = ENOMEM, MAP_FAILED);
    // The part of the mapping past the end of the file reads as zeros.
    std::memset(p, 0, length);
    std::memcpy(p, node.bytes.data(), std::min(length, node.bytes.size()));
    tree().mapped[p] = length;
    return p;
}

// The length is ignored: the block goes as a whole, and only the address mmap() returned is
// accepted.
int munmap(void* at, std::size_t) {
    if (tree().mapped.erase(at) == 0) return fail(EINVAL);
    std::free(at);
    return 0;
}

// The entries are a snapshot made by opendir(), so a caller may remove or add names while it
// reads.
struct DirStream {
    int fd = -1;
    std::vector<std::pair<std::string, bool>> entries;  // name, and whether it is a directory
    std::size_t next = 0;
    dirent entry{};
};

DirStream* opendir(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    auto* d = new DirStream;
    d->fd = fd;
    const std::vector<Node>& nodes = tree().nodes;
    // "." and ".." are not listed, as the tree keeps no entries for them.
    for (const auto& [name, child] : nodes[openOf(fd)->node].entries) d->entries.emplace_back(name, nodes[child].dir);
    return d;
}

dirent* readdir(DirStream* d) {
    if (d->next == d->entries.size()) return nullptr;
    const auto& [name, dir] = d->entries[d->next++];
    d->entry = dirent{};
    // Copies at most one byte less than the field holds, so the last byte stays zero from the line
    // above and a long name is cut but still terminated.
    std::memcpy(d->entry.d_name, name.c_str(), std::min(name.size() + 1, sizeof d->entry.d_name - 1));
    d->entry.d_type = dir ? DT_DIR : DT_REG;
    return &d->entry;
}

int closedir(DirStream* d) {
    int r = close(d->fd);
    delete d;
    return r;
}

int dirfd(DirStream* d) { return d->fd; }

void rename(const fs::path& from, const fs::path& to, std::error_code& ec) {
    setError(ec, rename(from.c_str(), to.c_str()));
}

void create_hard_link(const fs::path& from, const fs::path& to, std::error_code& ec) {
    std::size_t n = 0;
    Place place;
    int e = find(AT_FDCWD, from.c_str(), n);
    // Hard links are for files only, so that each directory keeps a single parent. The steps below
    // run only while `e` is still 0.
    if (e == 0 && tree().nodes[n].dir) e = EPERM;
    if (e == 0) e = placeOf(AT_FDCWD, to.c_str(), place);
    std::size_t there = 0;
    if (e == 0 && (!plainLeaf(place) || nodeAt(place, there) != ENOENT)) e = EEXIST;
    if (e == 0) {
        tree().nodes[place.parent].entries.emplace(place.leaf, n);
        ++tree().nodes[n].links;
    }
    setError(ec, e == 0 ? 0 : fail(e));
}

// Returns true only when it made the directory. One already there gives false with `ec` clear, so
// callers must look at `ec` to tell success.
bool create_directory(const fs::path& path, std::error_code& ec) {
    if (mkdir(path.c_str(), 0777) == 0) {
        ec.clear();
        return true;
    }
    std::size_t n = 0;
    if (errno == EEXIST && find(AT_FDCWD, path.c_str(), n) == 0 && tree().nodes[n].dir) ec.clear();
    else ec.assign(errno, std::generic_category());
    return false;
}

bool is_symlink(const fs::path& path, std::error_code& ec) {
    std::size_t n = 0;
    int e = find(AT_FDCWD, path.c_str(), n);
    setError(ec, e == 0 ? 0 : fail(e));
    // False in every case; `ec` still reports a path that leads nowhere.
    return false;
}

fs::path canonical(const fs::path& path, std::error_code& ec) {
    Place place;
    std::size_t n = 0;
    int e = placeOf(AT_FDCWD, path.c_str(), place);
    if (e == 0) e = nodeAt(place, n);
    setError(ec, e == 0 ? 0 : fail(e));
    if (e != 0) return {};
    const Node& node = tree().nodes[n];
    // A directory knows its parent, while its place may have an empty leaf or "..". A file is the
    // other way round: its own field may be out of date, so the directory the path went through is
    // used.
    std::size_t parent = node.dir ? node.parent : place.parent;
    return fs::path(pathOfNode(n, parent));
}

} // namespace sys

// platform/paths.h, on the tree.

ListResult listDirectory(const fs::path& path, std::vector<std::string>& names, std::vector<bool>& dirs) {
    // Cleared first, so a failed listing leaves both empty. On success names[i] and dirs[i] belong
    // together.
    names.clear();
    dirs.clear();
    std::size_t n = 0;
    if (int e = find(AT_FDCWD, path.c_str(), n)) return e == ENOENT ? ListResult::missing : ListResult::cannotList;
    const std::vector<Node>& nodes = tree().nodes;
    if (!nodes[n].dir) return ListResult::cannotList;
    for (const auto& [name, child] : nodes[n].entries) {
        names.push_back(name);
        dirs.push_back(nodes[child].dir);
    }
    return ListResult::ok;
}

ListResult listDirectory(const fs::path& path, std::vector<std::string>& names) {
    std::vector<bool> dirs;
    return listDirectory(path, names, dirs);
}

// A path that cannot be resolved is `none`, also when a file stands where a directory is needed.
EntryType entryType(const fs::path& path, bool) {
    std::size_t n = 0;
    if (find(AT_FDCWD, path.c_str(), n) != 0) return EntryType::none;
    return tree().nodes[n].dir ? EntryType::directory : EntryType::file;
}

bool fileSizeOf(const fs::path& path, std::uintmax_t& size) {
    std::size_t n = 0;
    if (find(AT_FDCWD, path.c_str(), n) != 0 || tree().nodes[n].dir) return false;
    size = tree().nodes[n].bytes.size();
    return true;
}

bool copyNewFile(const fs::path& from, const fs::path& to) {
    std::size_t n = 0;
    if (find(AT_FDCWD, from.c_str(), n) != 0 || tree().nodes[n].dir) return false;
    // O_EXCL makes this fail if the target exists. Opening may add a node and move the others, so
    // the source is looked up again by index afterwards.
    int fd = sys::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, tree().nodes[n].mode);
    if (fd < 0) return false;
    std::string bytes = tree().nodes[n].bytes;
    bool ok = sys::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close() comes first in the condition so that the descriptor is released even when the write
    // failed.
    return sys::close(fd) == 0 && ok;
}

bool makeDirectories(const fs::path& path) {
    fs::path made;
    for (const fs::path& part : path) {
        // Root and "." parts are joined on but not created: "/a/b" makes "/a", then "/a/b".
        // Directories already there are fine; a file in the way ends it with false.
        made /= part;
        if (part.empty() || part == "/" || part == ".") continue;
        std::error_code ec;
        sys::create_directory(made, ec);
        if (ec) return false;
    }
    return true;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::size_t na = 0, nb = 0;
    // Compares nodes, not paths, so two hard links to one file count as the same.
    return find(AT_FDCWD, a.c_str(), na) == 0 && find(AT_FDCWD, b.c_str(), nb) == 0 && na == nb;
}

bool copyPermissions(const fs::path& from, const fs::path& to) {
    std::size_t nf = 0, nt = 0;
    if (find(AT_FDCWD, from.c_str(), nf) != 0 || find(AT_FDCWD, to.c_str(), nt) != 0) return false;
    tree().nodes[nt].mode = tree().nodes[nf].mode;
    return true;
}

bool removeEntry(const fs::path& path) {
    std::size_t n = 0;
    // A path that is already gone counts as removed. A directory must be empty.
    if (int e = find(AT_FDCWD, path.c_str(), n)) return e == ENOENT;
    return sys::unlinkat(AT_FDCWD, path.c_str(), tree().nodes[n].dir ? AT_REMOVEDIR : 0) == 0;
}

namespace memfiles {

void reset() {
    // Must come before the assignment below, which drops the only record of these addresses.
    // Mappings and descriptors from before are invalid afterwards.
    for (auto& [at, length] : gTree.mapped) std::free(const_cast<void*>(at));
    gTree = Tree{};
}

std::size_t openFiles() {
    std::size_t n = 0;
    // Adds the flags as 0 or 1. A DirStream counts until closedir(); mappings are not counted.
    for (const OpenFile& f : tree().open) n += f.used;
    return n;
}

// Copied to a string because a string_view need not end in a zero byte. The parent directory must
// already exist.
bool makeDirectory(std::string_view path) { return sys::mkdir(std::string(path).c_str(), 0700) == 0; }

// Replaces the contents of an existing file, but does not make missing directories.
bool putFile(std::string_view path, std::string_view bytes) {
    int fd = sys::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = sys::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return sys::close(fd) == 0 && ok;
}

bool readFile(std::string_view path, std::string& bytes) {
    std::size_t n = 0;
    if (find(AT_FDCWD, std::string(path).c_str(), n) != 0 || tree().nodes[n].dir) return false;
    bytes = tree().nodes[n].bytes;
    return true;
}

// One level only, with "/" in place of a directory's contents. A missing path gives the same empty
// result as an empty directory.
Files filesOf(std::string_view dir) {
    Files files;
    std::size_t n = 0;
    if (find(AT_FDCWD, std::string(dir).c_str(), n) != 0 || !tree().nodes[n].dir) return files;
    const std::vector<Node>& nodes = tree().nodes;
    for (const auto& [name, child] : nodes[n].entries) files[name] = nodes[child].dir ? "/" : nodes[child].bytes;
    return files;
}

} // namespace memfiles

} // namespace vorn
