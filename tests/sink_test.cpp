// The console sink: text reaches its descriptor whole and in call order
// through the file write routine, and a reservation of its room cannot
// silently swallow other text.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/newfile.h"
#include "platform/console/sink.h"
#include "support/scratch.h"

namespace vorn {

namespace {

// Text in every form the sink takes, well past one flush and one room, with
// short pieces through a SinkRoom between the direct calls.
void writeMixed(Sink& out) {
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    for (int round = 0; round < 120; ++round) {
        out.put("line ");
        out.num(-round);
        out.put(' ');
        out.hexRun(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        out.put(std::string(5000, static_cast<char>('a' + round % 26)));
        SinkRoom room(out);
        for (int k = 0; k < 2000; ++k) {
            char* text = room.need(3);
            text[0] = '<';
            text[1] = static_cast<char>('0' + k % 10);
            text[2] = '>';
            room.wrote(text + 3);
        }
        room.close();
        out.put('\n');
    }
}

TEST(Sink, TextReachesTheDescriptorWholeAndInOrder) {
    Sink memory;
    writeMixed(memory);
    ASSERT_GT(memory.buf.size(), 4 * Sink::kFlushAt);

    Scratch s;
    Directory dir;
    ASSERT_TRUE(openDirectory("", dir));
    NewFile file;
    ASSERT_TRUE(beginNewFile(dir, "console.txt", file));
    Sink out;
    out.fd = file.file.fd;
    writeMixed(out);
    out.flush();
    EXPECT_FALSE(out.failed);
    ASSERT_TRUE(finishNewFile(file));
    EXPECT_EQ(readText("console.txt"), memory.buf);
}

TEST(Sink, RoomKeepsOneReservationUntilClosed) {
    Sink out;
    SinkRoom room(out);
    char* text = room.need(2);
    text[0] = 'a';
    text[1] = 'b';
    room.wrote(text + 2);
    room.close();
    out.put("cd");
    room.wrote(room.need(1));  // nothing written
    room.close();
    out.put('e');
    EXPECT_EQ(out.buf, "abcde");
}

// The short path of the decimal text at each change of length, and the long
// path on both sides of it, against the standard library's text.
TEST(Sink, DecimalTextIsTheStandardText) {
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{7}, std::int64_t{9}, std::int64_t{10}, std::int64_t{42},
                           std::int64_t{99}, std::int64_t{100}, std::int64_t{305}, std::int64_t{999},
                           std::int64_t{1000}, std::int64_t{4096}, std::int64_t{9999}, std::int64_t{10000},
                           std::int64_t{10001}, std::int64_t{65535}, std::int64_t{99999}, std::int64_t{100000},
                           std::int64_t{2147483647}, kMost}) {
        for (std::int64_t signed_ : {v, v == kMost ? kLeast : -v}) {
            char ours[24], theirs[24];
            std::string_view got(ours, static_cast<std::size_t>(decimalText(ours, signed_) - ours));
            std::string_view want(theirs, static_cast<std::size_t>(std::to_chars(theirs, theirs + 24, signed_).ptr - theirs));
            EXPECT_EQ(got, want) << signed_;
        }
    }
}

#ifndef NDEBUG

// The reported case: room(8), "ab " written, put("LOST"), commit(p + 3).
// Unchecked, put's text lands inside the reserved bytes or past them, where
// commit() drops it: the console would show "ab " and no "LOST".
void putBetweenRoomAndCommit(int fd) {
    Sink out;
    out.fd = fd;  // -1: in memory; 1: staged for standard output, no text gets there
    char* p = out.room(8);
    std::memcpy(p, "ab ", 3);
    out.put("LOST");
    out.commit(p + 3);
}

void numWhileARoomIsOpen() {
    Sink out;
    SinkRoom room(out);
    room.wrote(room.need(1));
    out.num(1);
}

void roomNotClosed() {
    Sink out;
    SinkRoom room(out);
    room.wrote(room.need(1));
}

void commitTwice() {
    Sink out;
    char* p = out.room(1);
    out.commit(p);
    out.commit(p);
}

// Debug builds stop at any other call between room() and commit().
TEST(SinkDeathTest, ACallBetweenRoomAndCommitIsCaughtInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(putBetweenRoomAndCommit(-1), "between room\\(\\) and commit\\(\\)");
    EXPECT_DEATH(putBetweenRoomAndCommit(1), "between room\\(\\) and commit\\(\\)");
    EXPECT_DEATH(numWhileARoomIsOpen(), "between room\\(\\) and commit\\(\\)");
    EXPECT_DEATH(roomNotClosed(), "a SinkRoom left without close\\(\\)");
    EXPECT_DEATH(commitTwice(), "commit\\(\\) without room\\(\\)");
}

#else

TEST(SinkDeathTest, ACallBetweenRoomAndCommitIsCaughtInDebugBuilds) { GTEST_SKIP() << "checked in debug builds only"; }

#endif

} // namespace

} // namespace vorn
