// The work set written as one: the lock that keeps runs apart, the new set
// exchanged with the old, and the recovery of what a killed run left, with
// every interrupted state built by hand. The same tests run on Linux and,
// cross-built, on Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/workset/worklock.h"
#include "platform/workset/workset.h"
#include "support/scratch.h"
#include "workfile/session.h"
#include "workfile/shown.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;

// Every entry under `dir`, by path relative to it: a file's bytes, "<dir>" for a directory.
Tree tree(const fs::path& dir = ".") {
    Tree t;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).generic_string();
        t[rel] = it->is_directory() ? "<dir>" : readText(it->path());
    }
    return t;
}

// ship.sh and its work directory of three files and a subdirectory.
void workSet() {
    writeText("ship.sh", "old shape");
    fs::create_directory("tmp_ship.sh");
    writeText("tmp_ship.sh/VEX_a", "old a");
    writeText("tmp_ship.sh/VEX_b", "old b");
    writeText("tmp_ship.sh/notes.txt", "mine");
    fs::create_directory("tmp_ship.sh/backup");
    writeText("tmp_ship.sh/backup/VEX_a", "older a");
}

Tree afterCommit(Tree t) {
    t["ship.sh"] = "new shape";
    t["tmp_ship.sh/VEX_a"] = "new a";
    return t;
}

} // namespace

TEST(WorkSet, CommitReplacesTheChangedFilesAndTheShapeCarryingTheRest) {
    Scratch s;
    workSet();
    Tree before = tree();
    {
        WorkSetWrite w;
        ASSERT_TRUE(beginWorkSet("tmp_ship.sh", w));
        ASSERT_TRUE(writeNewFile(w.stage, "VEX_a", "new a"));
        ASSERT_TRUE(stageShape(w, "ship.sh", "new shape"));
        Tree seen = tree();
        for (auto it = seen.begin(); it != seen.end();)
            it = it->first.starts_with(".vorn-new.") ? seen.erase(it) : std::next(it);
        EXPECT_EQ(seen, before) << "nothing seen before the commit";
        EXPECT_EQ(commitWorkSet(w), CommitResult::committed);
    }
    EXPECT_EQ(tree(), afterCommit(before));
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::none);
}

TEST(WorkSet, TheFirstSetOfAWorkDirectory) {
    Scratch s;
    writeText("ship.sh", "shape");
    WorkSetWrite w;
    ASSERT_TRUE(beginWorkSet("tmp_ship.sh", w));
    ASSERT_TRUE(writeNewFile(w.stage, "VEX_a", "a"));
    EXPECT_EQ(commitWorkSet(w), CommitResult::committed);
    EXPECT_EQ(tree(), (Tree{{"ship.sh", "shape"}, {"tmp_ship.sh", "<dir>"}, {"tmp_ship.sh/VEX_a", "a"}}));
}

TEST(WorkSet, ASetNotCommittedLeavesEverythingAsItWas) {
    Scratch s;
    workSet();
    Tree before = tree();
    {
        WorkSetWrite w;
        ASSERT_TRUE(beginWorkSet("tmp_ship.sh", w));
        ASSERT_TRUE(writeNewFile(w.stage, "VEX_a", "new a"));
        ASSERT_TRUE(stageShape(w, "ship.sh", "new shape"));
    }
    EXPECT_EQ(tree(), before);
}

TEST(WorkSet, DroppedKeptAndCarriedOnlyWhenNamed) {
    Scratch s;
    workSet();
    Tree before = tree();
    {
        WorkSetWrite w;
        ASSERT_TRUE(beginWorkSet("tmp_ship.sh", w));
        ASSERT_TRUE(writeNewFile(w.stage, "VEX_c", "c"));
        carryOnlyNamed(w);
        carryWorkFile(w, "notes.txt");
        keepWorkFile(w, "VEX_a", "kept_ship.sh/1", "VEX_a");
        dropWorkFile(w, "VEX_b");  // as not carried: said twice, one effect
        EXPECT_EQ(commitWorkSet(w), CommitResult::committed);
    }
    Tree want = before;
    want.erase("tmp_ship.sh/VEX_a");
    want.erase("tmp_ship.sh/VEX_b");
    want["tmp_ship.sh/VEX_c"] = "c";
    want["kept_ship.sh"] = want["kept_ship.sh/1"] = "<dir>";
    want["kept_ship.sh/1/VEX_a"] = "old a";
    EXPECT_EQ(tree(), want);

    // A kept name that is taken refuses the commit, and nothing changes.
    WorkSetWrite w;
    ASSERT_TRUE(beginWorkSet("tmp_ship.sh", w));
    keepWorkFile(w, "VEX_c", "kept_ship.sh/1", "VEX_a");
    EXPECT_EQ(commitWorkSet(w), CommitResult::refused);
    w.~WorkSetWrite();
    new (&w) WorkSetWrite();
    EXPECT_EQ(tree(), want);
}

TEST(WorkSet, ASecondSetIsRefusedWhileOneIsBeingMade) {
    Scratch s;
    workSet();
    WorkSetWrite a, b;
    ASSERT_TRUE(beginWorkSet("tmp_ship.sh", a));
    EXPECT_FALSE(beginWorkSet("tmp_ship.sh", b));
}

// The states a kill leaves, each made by hand, and what the next run makes of them.
TEST(WorkSet, RecoveryUndoesASetNotYetExchanged) {
    Scratch s;
    workSet();
    Tree before = tree();
    fs::create_directory(".vorn-new.tmp_ship.sh");
    writeText(".vorn-new.tmp_ship.sh/.vorn-commit", "vorn work set 1\nshape 3:abc\n");
    writeText(".vorn-new.tmp_ship.sh/.vorn-image0", "new shape");
    writeText(".vorn-new.tmp_ship.sh/VEX_a", "new a");
    fs::rename("tmp_ship.sh/backup", ".vorn-new.tmp_ship.sh/backup");  // moved just before the exchange
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::undone);
    EXPECT_EQ(tree(), before);
}

TEST(WorkSet, RecoveryFinishesAnExchangedSet) {
    // After the exchange: the new set is the work directory and holds the
    // marker and the image; the old set has the new one's name.
    for (bool twoStep : {false, true}) {
        Scratch s;
        workSet();
        Tree before = tree();
        WorkSetWrite w;
        ASSERT_TRUE(beginWorkSet("tmp_ship.sh", w));
        ASSERT_TRUE(writeNewFile(w.stage, "VEX_a", "new a"));
        ASSERT_TRUE(stageShape(w, "ship.sh", "new shape"));
        // The commit's own steps up to the exchange, then the sets as the
        // exchange, or the first of the two renames, leaves them.
        w.begun = false;
        for (const char* n : {"VEX_b", "notes.txt"}) fs::create_hard_link(fs::path("tmp_ship.sh") / n, fs::path(".vorn-new.tmp_ship.sh") / n);
        fs::rename("tmp_ship.sh/backup", ".vorn-new.tmp_ship.sh/backup");
        ASSERT_TRUE(writeNewFile(w.stage, ".vorn-commit", "vorn work set 1\nshape " +
                                 std::to_string(w.shapeIdentity.size()) + ":" + w.shapeIdentity + "\n"));
        if (twoStep) {
            fs::rename("tmp_ship.sh", ".vorn-old.tmp_ship.sh");
        } else {
            fs::rename("tmp_ship.sh", "swap");
            fs::rename(".vorn-new.tmp_ship.sh", "tmp_ship.sh");
            fs::rename("swap", ".vorn-new.tmp_ship.sh");
        }
        EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::finished) << twoStep;
        EXPECT_EQ(tree(), afterCommit(before)) << twoStep;
    }
}

TEST(WorkSet, RecoveryLeavesAShapeFileChangedSince) {
    Scratch s;
    workSet();
    fs::create_directory(".vorn-new.tmp_ship.sh");
    fs::rename("tmp_ship.sh/VEX_a", ".vorn-new.tmp_ship.sh/VEX_a");
    writeText("tmp_ship.sh/VEX_a", "new a");
    writeText("tmp_ship.sh/.vorn-commit", "vorn work set 1\nshape 5:stale\n");
    writeText("tmp_ship.sh/.vorn-image0", "new shape");
    Tree want = tree();
    want.erase(".vorn-new.tmp_ship.sh");
    want.erase(".vorn-new.tmp_ship.sh/VEX_a");
    want.erase("tmp_ship.sh/.vorn-commit");
    want.erase("tmp_ship.sh/.vorn-image0");
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::shapeLeft);
    EXPECT_EQ(tree(), want);
}

TEST(WorkSet, RecoveryRefusesWhatItDidNotMake) {
    Scratch s;
    workSet();
    writeText(".vorn-new.tmp_ship.sh", "a file, not a set");
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::failed);
    fs::remove(".vorn-new.tmp_ship.sh");
    fs::create_directory(".vorn-new.tmp_ship.sh");
    writeText(".vorn-new.tmp_ship.sh/.vorn-commit", "not a journal");
    fs::remove("tmp_ship.sh/VEX_a");
    fs::rename("tmp_ship.sh", "gone");
    fs::create_directory("tmp_ship.sh");
    writeText("tmp_ship.sh/.vorn-commit", "not a journal");
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::undone);
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::failed);
}

// Changed files written as one step in the work directory: in place where
// the file may take its text, through a copy renamed over it where not (a
// file with a second name, a link), then the shape file; no other name of a
// file sees the change, and nothing of the write is left.
TEST(ChangedFiles, WrittenInPlaceOrThroughACopyThenTheShape) {
    Scratch s;
    workSet();
    std::vector<ChangedFile> files = {{"VEX_a", "new a", {}}};
#ifndef _WIN32
    fs::create_hard_link("tmp_ship.sh/VEX_b", "second-name");
    writeText("target.txt", "target");
    fs::create_symlink("../target.txt", "tmp_ship.sh/VEX_c");
    files.push_back({"VEX_b", "new b", {}});
    files.push_back({"VEX_c", "new c", {}});
#endif
    Tree want = afterCommit(tree());
#ifndef _WIN32
    want["tmp_ship.sh/VEX_b"] = "new b";
    want["tmp_ship.sh/VEX_c"] = "new c";
#endif
    EXPECT_EQ(commitWorkFiles("tmp_ship.sh", files, "ship.sh", "new shape"), CommitResult::committed);
    EXPECT_EQ(tree(), want);
    EXPECT_FALSE(fs::is_symlink("tmp_ship.sh/VEX_c"));
    EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::none);

    // Without the shape file; a text longer than the file takes its place too.
    EXPECT_EQ(commitWorkFiles("tmp_ship.sh", {{"VEX_a", "a", {}}, {"notes.txt", std::string(10000, 'n'), {}}}, "", ""),
              CommitResult::committed);
    want["tmp_ship.sh/VEX_a"] = "a";
    want["tmp_ship.sh/notes.txt"] = std::string(10000, 'n');
    EXPECT_EQ(tree(), want);
}

// Enough changed files that they are flushed to disk while they are being
// written: each holds its new text, the shape file its new bytes, and nothing
// of the write is left.
TEST(ChangedFiles, ManyFilesFlushedWhileWrittenAllLand) {
    Scratch s;
    workSet();
    constexpr int kFiles = 1100;
    for (int i = 0; i < kFiles; ++i) writeText("tmp_ship.sh/VEX_many_" + std::to_string(i), "old " + std::to_string(i) + "\n");
    Tree want = tree();
    want["ship.sh"] = "new shape";
    std::vector<std::string> texts(kFiles);
    std::vector<ChangedFile> files;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "VEX_many_" + std::to_string(i);
        texts[static_cast<std::size_t>(i)] = "new " + std::to_string(i * 7) + "\n";
        files.push_back({name, texts[static_cast<std::size_t>(i)], {}});
        want["tmp_ship.sh/" + name] = texts[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(commitWorkFiles("tmp_ship.sh", files, "ship.sh", "new shape"), CommitResult::committed);
    EXPECT_EQ(tree(), want);
}

// A record of changed files cut off before it was whole (or damaged): the
// copies and the image it began go, and nothing else changes.
TEST(ChangedFiles, ARecordNotWholeIsUndone) {
    Scratch s;
    workSet();
    const Tree before = tree();
    for (const char* record : {"", "vorn changed files 1\nplace 5:VEX_a 5:new a\n",
                               "vorn changed files 1\nplace 5:VEX_a 5:new a\nend 1 0123456789abcdef\n"}) {
        writeText("tmp_ship.sh/.vorn-intent", record);
        writeText("tmp_ship.sh/.vorn-s00000", "new b");
        writeText("tmp_ship.sh/.vorn-image0", "new shape");
        EXPECT_EQ(recoverWorkSet("tmp_ship.sh", "ship.sh"), Recovery::undone) << record;
        EXPECT_EQ(tree(), before);
    }
    // A record there already: no second write begins.
    writeText("tmp_ship.sh/.vorn-intent", "");
    EXPECT_EQ(commitWorkFiles("tmp_ship.sh", {{"VEX_a", "new a", {}}}, "ship.sh", "new shape"), CommitResult::refused);
    EXPECT_EQ(readText("tmp_ship.sh/VEX_a"), "old a");
}

TEST(WorkSetLock, OneHolderAtATimeAndNoFileLeft) {
    Scratch s;
    fs::path lockFile = lockPathOf("tmp_ship.sh");
    EXPECT_EQ(lockFile, fs::path(".vorn-lock.tmp_ship.sh"));
    {
        WorkSetLock a, b;
        ASSERT_EQ(lockWorkSet("tmp_ship.sh", a, 0), LockResult::held);
        EXPECT_EQ(lockWorkSet("tmp_ship.sh", b, 50), LockResult::busy);
        EXPECT_EQ(lockWorkSet("tmp_other.sh", b, 0), LockResult::held);
        unlockWorkSet(a);
        EXPECT_EQ(lockWorkSet("tmp_ship.sh", b, 0), LockResult::held);
    }
    EXPECT_FALSE(fs::exists(lockFile));
    WorkSetLock c;
    EXPECT_EQ(lockWorkSet("no/such/tmp_ship.sh", c, 0), LockResult::cannot);
}

TEST(WorkSetLock, TheSessionRefusesWhileAnotherRunHoldsIt) {
    Scratch s;
    workSet();
    WorkSetLock other, mine;
    ASSERT_EQ(lockWorkSet("tmp_ship.sh", other, 0), LockResult::held);
    Sink out;
    EXPECT_FALSE(openSession(out, "ship.sh", mine, 50));
    EXPECT_EQ(out.buf, "ship.sh: another run of vorn or vorn-mesh is working on it and its work files; try again once "
                       "it has ended; nothing written\n");
    unlockWorkSet(other);
    Sink out2;
    fs::create_directory(".vorn-new.tmp_ship.sh");
    writeText(".vorn-new.tmp_ship.sh/.vorn-commit", "");
    EXPECT_TRUE(openSession(out2, "ship.sh", mine));
    EXPECT_EQ(out2.buf, nativePath("notice: a write of tmp_ship.sh that was cut off is undone; its files are as they were "
                                   "before it\n"));
}

TEST(ShownName, ControlBytesAsHex) {
    EXPECT_EQ(shownName("\x1b]0;T\x07\x1b[2J notes.txt"), "\\x1B]0;T\\x07\\x1B[2J notes.txt");
    EXPECT_EQ(shownName("\xC3\x9C" "berflieger.sh"), "\xC3\x9C" "berflieger.sh");
    EXPECT_EQ(shownName("a\x7F\xC2\x9B" "b\xFF\xE2\x82"), "a\\x7F\\xC2\\x9Bb\xFF\xE2\\x82");
    EXPECT_EQ(shownName("\xF0\x9F\x99\x82\xED\xA0\x80"), "\xF0\x9F\x99\x82\xED\xA0\\x80");
    EXPECT_EQ(shownName("\xDC" "berflieger.sh"), "\xDC" "berflieger.sh");  // Latin-1
}

} // namespace vorn
