// The JSON interface: `json` prints the work files, `apply` takes edited
// vertices back, checked against what was read.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "mesh/json/edits.h"
#include "mesh/work/fingerprint.h"
#include "mesh/json/json.h"
#include "mesh/mesh_support.h"
#include "platform/fileio.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Runs the `json` and `apply` commands inside scratch directories and compares console text,
// status and files with exact expectations. Most tests lay down work files with a matching shape
// file, or have `vorn e` extract them from built bytes, then feed `apply` an edits document that
// repeats the fingerprints of what was read. Refusals are proved by comparing a snapshot of the
// directory from before the run with one from after it. The helpers use relative paths, so a
// Scratch has to be alive before they are called.
const std::string kVex0 = "VEX_s.sh_2_0_3_30_.TXT", kEdg0 = "EDG_s.sh_2_0_3_30_.TXT", kFac0 = "FAC_s.sh_2_0_3_30_.TXT";
// The numbers after the shape name are the count of blocks, the block's index, its count of
// vertices and the byte where its first vertex starts: 2_1_1_60 is block 1 of 2, with one vertex
// at byte 60. The contents of the files and of kShape have to agree with them.
const std::string kVex1 = "VEX_s.sh_2_1_1_60_.TXT", kEdg1 = "EDG_s.sh_2_1_1_60_.TXT", kFac1 = "FAC_s.sh_2_1_1_60_.TXT";
// These texts are written to the VEX files and also hashed for the edits, so a fingerprint taken
// from them matches the file until a case changes it.
const std::string kOld0 = textLines({"1,2,3", "-4,5,-6", "7,8,9"}), kOld1 = textLines({"10,20,30"});

using Files = std::vector<std::pair<std::string, std::string>>;

// The order is VEX, EDG, FAC for each block, and Document relies on it when it replaces entries 1
// and 2. Block 1 has no edges or faces but still gets its two empty files, because `json` fails
// when a FAC file cannot be opened.
Files normalFiles() {
    return {{kVex0, kOld0}, {kEdg0, textLines({"0,1", "1,2", "2,0"})}, {kFac0, textLines({"0,1,2"})},
            {kVex1, kOld1}, {kEdg1, ""},                                 {kFac1, ""}};
}

// Gives the form that `json` prints and `apply` compares: the size in bytes, a colon and the hash
// in hexadecimal.
std::string print(std::string_view text) { return fingerprintOf(text).text(); }

// A shape file that holds the blocks of normalFiles(): block 0's header at 23,
// its three vertices from 30; block 1's header at 53, its vertex at 60.
std::string normalShape() {
    // The positions add up from here: 23 filler bytes and a header of 7 put the first vertex at
    // 30, three vertices of 6 bytes end at 48, five more fillers put the second header at 53, and
    // 7 more bytes give 60. Changing a length here means changing the file names too.
    std::string s(23, 'x');
    auto vertex = [&](int x, int y, int z) {
        for (int v : {x, y, z}) {
            // The conversion wraps a negative number to its two's complement, which is then stored
            // low byte first: -4 becomes 0xFFFC and is written as FC FF.
            auto u = static_cast<std::uint16_t>(v);
            s += static_cast<char>(u & 0xFF);
            s += static_cast<char>(u >> 8);
        }
    };
    // The length has to be given, because the header starts with a zero byte and a plain C string
    // would end there and add nothing. The fourth byte is the count of vertices, 3 here and 1 in
    // the second header.
    s += std::string("\x00\x82\x00\x03\x00\x00\x00", 7);
    vertex(1, 2, 3);
    vertex(-4, 5, -6);
    vertex(7, 8, 9);
    s += "xxxxx";
    s += std::string("\x00\x82\x00\x01\x00\x00\x00", 7);
    vertex(10, 20, 30);
    return s;
}
// The blocks in it have to be real, since `apply` tries the rebuild against the shape file even
// when the edits do not ask for it to be written.
const std::string kShape = normalShape();

// The work files and the shape file they were extracted from.
void writeNormal(const Files& files) {
    // The shape text is written second because writeWork leaves a short s.sh of its own, whose
    // text CompactDocument expects to be "shape". In the other order that one would stay, and the
    // edits built from print(kShape) would be refused.
    writeWork("s.sh", files);
    writeText("s.sh", kShape);
}

// Every entry under the scratch directory, links not followed: type and bytes.
std::map<std::string, std::string> snapshot() {
    // Maps each path to its content or kind, so two snapshots are equal when no entry was added,
    // removed, changed in its bytes or turned into another kind. A file rewritten with the same
    // bytes does not show.
    std::map<std::string, std::string> all;
    // Starting at "." gives names that begin with "./", the form needed to look up or erase an
    // entry.
    for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = it->path().generic_string();
        // The status of the entry itself is asked for, so a dangling link is recorded by its
        // target text and a FIFO as "other". Opening a FIFO to read it would wait for a writer and
        // hang the test.
        fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) all[name] = "link " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(st)) all[name] = readText(it->path());
        else all[name] = fs::is_directory(st) ? "dir" : "other";
    }
    return all;
}

struct EditBlockText {
    int block;
    std::string vex, fingerprint, vertices;
};

// Builds the edits document on one line, with the blocks in the order given, an order that the
// lines `apply` prints also follow. Nothing is checked or escaped, so refused values such as block
// -1 or a block given twice can be written.
std::string editsText(const std::string& shapePrint, bool write, const std::vector<EditBlockText>& blocks) {
    std::string s = "{\"vorn_mesh_json\": 2, \"shape\": {\"fingerprint\": \"" + shapePrint + "\"}, \"write_shape\": " +
                    (write ? "true" : "false") + ", \"blocks\": [";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const EditBlockText& b = blocks[i];
        s += std::string(i ? ", " : "") + "{\"block\": " + std::to_string(b.block) + ", \"vex\": \"" + b.vex +
             "\", \"fingerprint\": \"" + b.fingerprint + "\", \"vertices\": " + b.vertices + "}";
    }
    return s + "]}\n";
}

// A JSON string of the base64 of 32-bit numbers, little-endian, padded.
std::string packed(const std::vector<std::uint32_t>& values) {
    // The standard base64 alphabet: the position of a character is the value of its six bits.
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes, s = "\"";
    // Shifting the value makes the byte order the same on every machine: 3 becomes 03 00 00 00.
    for (std::uint32_t v : values)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i) & 0xFF);
    // Three bytes at a time form a 24-bit group, with zeros for bytes past the end. An empty list
    // skips the loop and gives just the two quotes.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 3; ++k)
            w = w << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // With r bytes left, the digits 0 to r carry data and the rest are padding: one byte gives
        // two digits and "==", two bytes give three digits and "=". The values 3 and 4 are eight
        // bytes, so the last group holds two and the text is AwAAAAQAAAA=.
        for (std::size_t k = 0; k < 4; ++k) s += k <= bytes.size() - i ? kDigits[w >> (18 - 6 * k) & 63] : '=';
    }
    return s + "\"";
}

// Copies the bit pattern and not the value, so NaN and the infinities reach the reader as they
// are. 1.0f is 0x3F800000, stored as 00 00 80 3F, which is why packed vertices that start with 1
// begin with AACAP.
std::string packedFloats(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    for (float f : values) bits.push_back(std::bit_cast<std::uint32_t>(f));
    return packed(bits);
}

// Pins the text form against fixed values: the size in decimal, then 32 hexadecimal digits of the
// 128-bit hash, including the empty input. Edits carry this text from one run to another, so a
// change of form would make each of them stale.
TEST(MeshJson, FingerprintIsSizeAndXxh3) {
    EXPECT_EQ(fingerprintOf("").text(), "0:99aa06d3014798d86001c324468d497f");
    EXPECT_EQ(fingerprintOf("a").text(), "1:a96faf705af16834e6c632b61e964e1f");
    EXPECT_EQ(fingerprintOf("foobar").text(), "6:3c9e102628997f44ac87b0b131c6992d");
    // In pieces of every size, across the hash's own 256-byte stripes, and as a copy.
    std::string bytes;
    // The multiplier is odd, so the low bytes run through all 256 values before they repeat, and a
    // byte that is lost or moved changes the hash.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919) & 0xFF);
    const std::string whole = fingerprintOf(bytes).text();
    // 255 and 256 lie just below and at the stripe length, 1 and 3 make many tiny additions, and
    // 4999 leaves a last piece of one byte. substr shortens that last piece by itself.
    for (std::size_t piece : {1u, 3u, 64u, 255u, 256u, 1000u, 4999u}) {
        Fingerprint pieces;
        for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.add(std::string_view(bytes).substr(at, piece));
        EXPECT_EQ(pieces.text(), whole) << piece;
    }
    Fingerprint half;
    half.add(std::string_view(bytes).substr(0, 2500));
    // The copy is taken midway and finished first. If the two shared any state, the bytes added to
    // one would also count in the other, and at least one text would differ from the whole.
    Fingerprint copy = half;
    copy.add(std::string_view(bytes).substr(2500));
    half.add(std::string_view(bytes).substr(2500));
    EXPECT_EQ(copy.text(), whole);
    EXPECT_EQ(half.text(), whole);
}

// Checks writer and reader against each other. A name that is not UTF-8 cannot come back byte for
// byte, so the reader's result is compared with jsonReadForm of the name and not with the name.
TEST(MeshJson, Strings) {
    struct Case {
        std::string text, json, readForm;
    };
    const std::vector<Case> cases = {
        {"VEX_s.sh_1_0_1_7_.TXT", "\"VEX_s.sh_1_0_1_7_.TXT\"", "VEX_s.sh_1_0_1_7_.TXT"},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\"", "a\"b\\c/"},
        {std::string("\x01\n\x1f\x7f", 4), "\"\\u0001\\u000a\\u001f\x7f\"", std::string("\x01\n\x1f\x7f", 4)},
        {"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
         "h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
        {"a\xE9z", "\"a\\u00e9z\"", "a\xC3\xA9z"},
        {"\xE2\x82", "\"\\u00e2\\u0082\"", "\xC3\xA2\xC2\x82"},
        {"\xC0\xAF", "\"\\u00c0\\u00af\"", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\xC3\xAD\xC2\xA0\xC2\x80"},
    };
    for (const Case& c : cases) {
        std::string json;
        appendJsonText(json, c.text);
        EXPECT_EQ(json, c.json) << c.json;
        EXPECT_EQ(jsonReadForm(c.text), c.readForm) << c.json;
        // What the edits reader makes of the string is the read form.
        Edits e;
        std::string error;
        // The shape's fingerprint takes any string at this stage, so it can carry the text under
        // test through the real parser. With no blocks listed, nothing else in the document can
        // fail.
        ASSERT_TRUE(parseEdits("{\"vorn_mesh_json\":2,\"shape\":{\"fingerprint\":" + json +
                                   "},\"write_shape\":false,\"blocks\":[]}",
                               e, error))
            << error;
        EXPECT_EQ(e.shapeFingerprint, c.readForm) << c.json;
    }
}

// Compares the whole plain document as one string, so the order of keys, the line breaks and the
// commas are fixed as well as the values.
TEST(MeshJson, Document) {
    Scratch scratch;
    Files files = normalFiles();
    // Lists naming vertices outside the block are left out.
    files[1].second = textLines({"0,1", "1,5", "2,0"});
    // The block has three vertices, so the valid numbers are 0 to 2: the edge 1,5 and the list 0,3
    // go. The list of one vertex and the list 1,1 stay, because the plain form prints polygon
    // lists as they are read, while the compact form sorts them.
    files[2].second = textLines({"0,1,2", "0,3", "2", "1,1"});
    writeNormal(files);
    Outcome o = runMesh({"json", "s.sh"});
    ASSERT_EQ(o.status, Status::ok) << o.console;
    // Each block's fingerprint is that of its VEX file alone, so the changed EDG and FAC texts do
    // not enter into it.
    const std::string expected =
        "{\"vorn_mesh_json\":2,\n\"shape\":{\"name\":\"s.sh\",\"fingerprint\":\"" + print(kShape) +
        "\"},\n\"work_dir\":\"tmp_s.sh\",\n\"notices\":[],\n\"blocks\":[\n"
        "{\"block\":0,\"vex\":\"" + kVex0 + "\",\"start\":30,\"count\":3,\"fingerprint\":\"" + print(files[0].second) +
        "\",\n\"vertices\":[[1,2,3],[-4,5,-6],[7,8,9]],\n\"faces\":[[0,1,2],[2],[1,1]],\n\"edges\":[[0,1],[2,0]]},\n"
        "{\"block\":1,\"vex\":\"" + kVex1 + "\",\"start\":60,\"count\":1,\"fingerprint\":\"" + print(kOld1) +
        "\",\n\"vertices\":[[10,20,30]],\n\"faces\":[],\n\"edges\":[]}\n]}\n";
    EXPECT_EQ(o.console, expected);
}

// The compact form: the same head, each block's vertices as 32-bit floats and its
// polygons and edges as 32-bit little-endian integers in base64, the FAC
// lists sorted into what a mesh holds.
TEST(MeshJson, CompactDocument) {
    Scratch scratch;
    // Six vertices, one of them at the 16-bit limits. Each 16-bit integer has an exact 32-bit
    // float, so the packed form loses nothing.
    const std::string vex = "VEX_s.sh_2_0_6_30_.TXT", vexText = textLines({"1,2,3", "-4,5,-6", "7,8,9", "10,-11,12",
                                                                              "-32768,32767,0", "100,200,300"});
    const Files files = {
        {vex, vexText},
        {"EDG_s.sh_2_0_6_30_.TXT", textLines({"0,1"})},
        // A triangle, the same again in another order (left out), an edge of
        // the triangle, a lone edge and the same backwards, a list that
        // repeats a vertex (its ring: one new edge), a single vertex, a list
        // naming a vertex outside the block, a list of one vertex twice, a quad.
        {"FAC_s.sh_2_0_6_30_.TXT", textLines({"0,1,2", "2,1,0", "0,1", "3,4", "4,3", "1,2,3,2", "4", "0,9", "3,3",
                                              "0,1,2,5"})},
        {kVex1, kOld1}, {kEdg1, ""}, {kFac1, ""}};
    // No matching shape file is written here: s.sh holds just the text "shape", and the document
    // still gives starts 30 and 60. They therefore come from the work files' names and not from a
    // search of the shape file.
    writeWork("s.sh", files);
    Outcome o = runMesh({"json", "--compact", "s.sh"});
    ASSERT_EQ(o.status, Status::ok) << o.console;
    // Decoded, the first block has sizes 3, 4 and starts 0, 3 into the corners 0,1,2,0,1,2,5. The
    // edges are 3-4 and 2-3: the ring 1,2,3,2 also passes 1-2, but the triangle has that side
    // already. The second triangle counts as the one doubled, and the lists 4 and 3,3 add nothing.
    const std::string expected =
        "{\"vorn_mesh_json\":2,\n\"shape\":{\"name\":\"s.sh\",\"fingerprint\":\"" + print("shape") +
        "\"},\n\"work_dir\":\"tmp_s.sh\",\n\"notices\":[],\n\"blocks\":[\n"
        "{\"block\":0,\"vex\":\"" + vex + "\",\"start\":30,\"count\":6,\"fingerprint\":\"" + print(vexText) +
        "\",\n\"vertices\":\"AACAPwAAAEAAAEBAAACAwAAAoEAAAMDAAADgQAAAAEEAABBBAAAgQQAAMMEAAEBBAAAAxwD+/0YAAAAAAADIQgAASEMAAJZD\",\n"
        "\"sizes\":\"AwAAAAQAAAA=\",\n\"starts\":\"AAAAAAMAAAA=\",\n\"corners\":\"AAAAAAEAAAACAAAAAAAAAAEAAAACAAAABQAAAA==\",\n"
        "\"edges\":\"AwAAAAQAAAACAAAAAwAAAA==\",\n\"doubled\":1},\n"
        "{\"block\":1,\"vex\":\"" + kVex1 + "\",\"start\":60,\"count\":1,\"fingerprint\":\"" + print(kOld1) +
        "\",\n\"vertices\":\"AAAgQQAAoEEAAPBB\",\n\"sizes\":\"\",\n\"starts\":\"\",\n\"corners\":\"\",\n\"edges\":\"\",\n\"doubled\":0}\n]}\n";
    EXPECT_EQ(o.console, expected);

    // The fingerprints alone: the same head and keys, each block closed after its fingerprint.
    Outcome prints = runMesh({"json", "--fingerprints", "s.sh"});
    ASSERT_EQ(prints.status, Status::ok) << prints.console;
    std::string alone;
    // Derives the expected text from the compact one, so the two forms cannot drift apart. Each
    // turn copies up to the block's vertices, closes the block there and goes on behind the brace
    // that follows "doubled", the last key. When no block is left, the tail of the document is
    // copied and the loop ends.
    for (std::size_t at = 0; at < expected.size();) {
        std::size_t cut = expected.find(",\n\"vertices\"", at);
        if (cut == std::string::npos) {
            alone += expected.substr(at);
            break;
        }
        alone += expected.substr(at, cut - at) + "}";
        at = expected.find("}", expected.find("\"doubled\"", cut)) + 1;
    }
    EXPECT_EQ(prints.console, alone);
}

// The extraction and its compact document in one run: the same work files as
// vorn e writes, and the same document as json --compact reads back from them.
TEST(MeshJson, ExtractPrintsTheCompactDocumentOfWhatItWrote) {
    // Ten vertices make 11 a number outside the block, which the rejected list below uses. The
    // cast is needed because negating a 16-bit value gives an int, which braces would refuse to
    // narrow.
    std::vector<Vertex> ten;
    for (std::int16_t k = 0; k < 10; ++k) ten.push_back({k, static_cast<std::int16_t>(-k), 300});
    // The extraction prints from what it holds in memory, while `json --compact` reads the files
    // back, so the two could treat an unusual list differently. The last triangle has the corners
    // of the first in another order, so both paths have to recognise it as a double.
    ShapeBuilder lists;  // a triangle, a rejected list, one vertex, two, none, a quad, the triangle again
    lists.marker().block(ten).polygonBackward(0x41, {5, 6, 7}, 1).polygonBackward(0x4C, {1, 11, 2}, 1);
    lists.polygonCounted(0x61, {4}).polygonCounted(0xEE, {8, 9}).polygonBackward(0x63, {}, 1, 12);
    lists.polygonBackward(0x64, {9, 8, 7, 6}, 2).polygonBackward(0x41, {7, 5, 6}, 1);
    ShapeBuilder none;
    // A shape with nothing but a marker and zeros covers the document without blocks.
    none.marker().fill(40, 0x00);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> shapes = {
        {"sample", makeSampleShape()}, {"two blocks", ship()}, {"lists", lists.bytes}, {"no block", none.bytes}};
    for (const auto& [what, bytes] : shapes) {
        SCOPED_TRACE(what);
        std::map<std::string, std::string> extracted;
        std::string document;
        {
            // The first directory has to be gone before the second is made, so that `vorn e`
            // starts without work files. What is compared later is therefore copied out to
            // variables declared before this scope.
            Scratch scratch;
            writeBytes("s.sh", bytes);
            Outcome o = runMesh({"json", "--extract", "s.sh"});
            ASSERT_EQ(o.status, Status::ok) << o.console;
            document = o.console;
            extracted = snapshot();
        }
        Scratch scratch;
        writeBytes("s.sh", bytes);
        ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
        // Covers the shape file as well as the work files, so it also shows that neither command
        // changed its input.
        EXPECT_EQ(snapshot(), extracted);
        Outcome read = runMesh({"json", "--compact", "s.sh"});
        ASSERT_EQ(read.status, Status::ok) << read.console;
        EXPECT_EQ(document, read.console);
    }
}

// The extraction's notices are the document's; its failure is its message alone.
TEST(MeshJson, ExtractNoticesAndFailure) {
    // The first extraction gives clean work files. The second finds one edited by hand, puts it
    // aside and reports that in the document's notices, where `vorn e` would print it.
    Scratch scratch;
    writeBytes("s.sh", ship());
    ASSERT_EQ(runMesh({"json", "--extract", "s.sh"}).status, Status::ok);
    const fs::path vex = fs::path("tmp_s.sh") / "VEX_s.sh_2_0_2_11_.TXT";
    // The name depends on the bytes of ship(), with two vertices from byte 11. Without this check,
    // a changed fixture would have the test write a stray file and fail later in a confusing
    // place.
    ASSERT_TRUE(fs::exists(vex));
    // Only the last number differs from the extraction, -7 for -6, and that is enough to count as
    // an edit worth keeping.
    writeText(vex, textLines({"1,2,3", "-4,5,-7"}));
    Outcome o = runMesh({"json", "--extract", "s.sh"});
    ASSERT_EQ(o.status, Status::ok) << o.console;
    std::vector<fs::path> kept;
    // The kept file's name is taken from the directory, so the test does not depend on how names
    // are chosen there. Exactly one entry shows that the unedited work files were not put aside.
    for (const auto& e : fs::directory_iterator("tmp_s.sh.kept")) kept.push_back(e.path().filename());
    ASSERT_EQ(kept.size(), 1u);
    const std::string notice = "kept " + pathText("tmp_s.sh", vex.filename().string()) + " as " +
                               pathText("tmp_s.sh.kept", kept[0].string()) + ": it held edits that vorn b had not written";
    std::string quoted;  // as JSON writes it: a Windows path's backslashes escaped
    appendJsonText(quoted, notice);
    EXPECT_NE(o.console.find(",\n\"notices\":[\n" + quoted + "],\n"), std::string::npos) << o.console;
    EXPECT_EQ(readText(vex), textLines({"1,2,3", "-4,5,-6"}));

    Outcome missing = runMesh({"json", "--extract", "missing.sh"});
    EXPECT_EQ(missing.status, Status::failure);
    std::string shown = runVorn({"e", "missing.sh"}).console;
    // Takes the last line of what `vorn e` shows. The search starts before the final newline and
    // finds the one that ends the line above. If there is none, adding 1 to npos wraps to 0 and
    // the whole text is used.
    EXPECT_EQ(missing.console, shown.substr(shown.rfind('\n', shown.size() - 2) + 1));
}

// A failed extraction says to json --extract what it says to vorn e: the
// same message, alone (no dump before it), and the same status.
TEST(MeshJson, ExtractFailsWithTheMessageOfVornE) {
    // The set-ups are plain function pointers, so their lambdas capture nothing and work on fixed
    // names in the scratch directory.
    struct Case {
        const char* what;
        void (*setUp)();
        std::string says;  // the message vorn e ends with
    };
    const Case cases[] = {
        {"no shape file", [] { fs::remove("s.sh"); }, "sh File, (s.sh) open error !\n"},
        {"a file in the work directory's place", [] { writeText("tmp_s.sh", "notes"); },
         "tmp vertex files create error!\n"},
        {"a file in the kept place, with edits to keep",
         [] {
             // There has to be an edited work file first: the extraction needs the kept directory
             // because it has something to put there, and then finds a file in its place.
             ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
             writeText(fs::path("tmp_s.sh") / "VEX_s.sh_2_0_2_11_.TXT", textLines({"1,2,3", "-4,5,-7"}));
             writeText("tmp_s.sh.kept", "notes");
         },
         "tmp_s.sh.kept: not a directory of this user, so the work files to keep cannot go there; move it away; "
         "nothing written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome extracted, shown;
        // Each command gets a directory of its own, since the first run could leave files that
        // change what the second one meets.
        for (bool mesh : {true, false}) {
            Scratch scratch;
            writeBytes("s.sh", ship());
            c.setUp();
            (mesh ? extracted : shown) = mesh ? runMesh({"json", "--extract", "s.sh"}) : runVorn({"e", "s.sh"});
        }
        EXPECT_EQ(shown.status, Status::failure);
        // `vorn e` may print its dump first, so just the end of its console is compared here,
        // while the JSON run below has to print the message and nothing else.
        ASSERT_TRUE(shown.console.ends_with(c.says)) << shown.console;
        EXPECT_EQ(extracted.status, shown.status);
        EXPECT_EQ(extracted.console, c.says);
    }
}

// The shape file holds two blocks, yet the document lists none: the blocks are counted from the
// work files. The list is still printed with its line breaks, so the empty form has a blank line
// in it.
TEST(MeshJson, NoBlocks) {
    Scratch scratch;
    writeNormal({});
    Outcome o = runMesh({"json", "s.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "{\"vorn_mesh_json\":2,\n\"shape\":{\"name\":\"s.sh\",\"fingerprint\":\"" + print(kShape) +
                             "\"},\n\"work_dir\":\"tmp_s.sh\",\n\"notices\":[],\n\"blocks\":[\n\n]}\n");
}

// What stands in a work file's or the shape file's place, set up after the
// normal files are written.
struct Hostile {
    // More than a label: the loop searches this text for EDG, FAC, NUL and beyond to decide which
    // modes should succeed. Rewording a case can therefore change what it expects.
    const char* what;
    void (*setUp)();
    // Empty means that the command has to succeed; its output is then not compared.
    std::string json;   // json's console
    // A text that starts with "block 0:" is the line of a successful apply, and the checks for
    // failure and for an unchanged directory are skipped for it.
    std::string apply;  // apply's console, editing block 0 from the normal read
};

#ifndef _WIN32
// The old file has to go first, because mkfifo fails on a name that exists. A command that opened
// the FIFO in the ordinary blocking way would wait for a writer, so a mistake there shows as a
// hang.
void fifoAt(const fs::path& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
}
#endif
// Removing a name that does not exist is no error, so this also serves where no file was written
// before.
void dirAt(const fs::path& p) {
    fs::remove(p);
    fs::create_directory(p);
}

TEST(MeshJson, HostileWorkDirectories) {
    const std::string p0 = pathText("tmp_s.sh", kVex0);
    const std::string nothing = "; nothing written\n";
    // The two commands can differ on the same damage. `apply` compares the fingerprint before it
    // looks at the numbers, so a NUL byte or a huge coordinate is reported as a change, where
    // `json` names the bad content. A file that cannot be opened, or one of another extraction,
    // stops both.
    std::vector<Hostile> cases = {
        {"a directory for the VEX file", [] { dirAt(fs::path("tmp_s.sh") / kVex0); }, p0 + ": cannot be opened\n",
         p0 + ": cannot be opened\n"},
        {"a directory for the shape file", [] { dirAt("s.sh"); }, "s.sh: cannot be opened\n",
         "s.sh: cannot be opened" + nothing},
        {"a NUL byte in the VEX file",
         [] { writeText(fs::path("tmp_s.sh") / kVex0, std::string("1,2,3\n\0,5,-6\n7,8,9\n", 20)); },
         p0 + ": not a text file\n", kVex0 + " changed since it was read" + nothing},
        {"a coordinate beyond 64 bits", [] { writeText(fs::path("tmp_s.sh") / kVex0, textLines({"1,2,3", "-4,5,-6", "7,8,99999999999999999999"})); },
         p0 + " line 3: coordinate 99999999999999999999 out of range -32768..32767\n",
         kVex0 + " changed since it was read" + nothing},
        {"a VEX file of another extraction",
         [] { writeText(fs::path("tmp_s.sh") / "VEX_s.sh_3_2_1_90_.TXT", kOld1); },
         "tmp_s.sh: VEX files of more than one extraction; run vorn e s.sh again: it keeps the earlier files aside\n",
         "tmp_s.sh: VEX files of more than one extraction; run vorn e s.sh again: it keeps the earlier files aside\n"},
    };
#ifndef _WIN32
    // Links and FIFOs, where the platform has them.
    const std::vector<Hostile> posix = {
        {"a FIFO for the VEX file", [] { fifoAt(fs::path("tmp_s.sh") / kVex0); }, p0 + ": cannot be opened\n",
         p0 + ": cannot be opened\n"},
        {"a FIFO for the FAC file", [] { fifoAt(fs::path("tmp_s.sh") / kFac1); },
         pathText("tmp_s.sh", kFac1) + ": cannot be opened\n", "block 0: 1 vertex changed (" + kVex0 + " line 2)\n"},
        {"a dangling link for the EDG file",
         [] {
             // The link replaces the file under the same name, so the entry is still listed in the
             // directory but cannot be opened. `apply` succeeds all the same, since it does not
             // need the EDG files.
             fs::remove(fs::path("tmp_s.sh") / kEdg0);
             fs::create_symlink("nowhere", fs::path("tmp_s.sh") / kEdg0);
         },
         pathText("tmp_s.sh", kEdg0) + ": cannot be opened\n", "block 0: 1 vertex changed (" + kVex0 + " line 2)\n"},
        {"a FIFO for the shape file", [] { fifoAt("s.sh"); }, "s.sh: cannot be opened\n",
         "s.sh: cannot be opened" + nothing},
        {"the work directory a link to another",
         [] {
             // The files stay complete and readable through the link, so reading works in each
             // form. Writing is refused, because new files would land in a directory other than
             // the one named.
             fs::rename("tmp_s.sh", "elsewhere");
             fs::create_directory_symlink("elsewhere", "tmp_s.sh");
         },
         "", "tmp_s.sh: cannot be written" + nothing},
    };
    cases.insert(cases.end(), posix.begin(), posix.end());
#endif
    for (const Hostile& c : cases) {
        for (int mode : {0, 1, 2, 3}) {  // json, json --compact, apply, json --fingerprints
            const bool apply = mode == 2;
            Scratch scratch;
            writeNormal(normalFiles());
            // The edit is a real change of block 0, -6 to -7, with the fingerprint of the normal
            // file. An `apply` that missed the damage would therefore write something, and the
            // snapshot would show it.
            std::string edits = editsText(print(kShape), false,
                                          {{0, kVex0, print(kOld0), "[[1,2,3],[-4,5,-7],[7,8,9]]"}});
            writeText("e.json", edits);
            // The damage comes after the normal files and the edits, and the snapshot after the
            // damage, so the comparison shows what the command did and not what the set-up did.
            c.setUp();
            auto before = snapshot();
            Outcome o = apply       ? runMesh({"apply", "s.sh", "e.json"})
                        : mode == 1 ? runMesh({"json", "--compact", "s.sh"})
                        : mode == 3 ? runMesh({"json", "--fingerprints", "s.sh"})
                                    : runMesh({"json", "s.sh"});
            // The compact form does not read the EDG files, which the add-on has no use for;
            // the fingerprints read none as text, and no FAC or EDG file at all.
            const std::string_view what = c.what;
            // Lists the damage that a form does not notice because it does not read or parse that
            // file. The other cases, such as a directory in the VEX file's place or a mixed
            // extraction, have to fail in these forms too.
            const bool passed = (mode == 1 && what.find("EDG") != std::string_view::npos) ||
                                (mode == 3 && (what.find("EDG") != std::string_view::npos ||
                                               what.find("FAC") != std::string_view::npos ||
                                               what.find("NUL") != std::string_view::npos ||
                                               what.find("beyond") != std::string_view::npos));
            const std::string want = apply ? c.apply : passed ? "" : c.json;
            if (want.empty()) {
                EXPECT_EQ(o.status, Status::ok) << c.what;
                continue;
            }
            EXPECT_EQ(o.console, want) << c.what << " mode " << mode;
            // Refusals and failed reads have to leave each entry as it was. A successful `apply`
            // changes the VEX file, so it is left out here.
            if (!want.starts_with("block 0:")) {
                EXPECT_EQ(o.status, Status::failure) << c.what;
                EXPECT_EQ(snapshot(), before) << c.what;
            }
        }
    }
}

#ifndef _WIN32
// A VEX file that is a link: apply replaces the link with the new file and
// never writes through it.
TEST(MeshJson, ApplyReplacesALinkNeverItsTarget) {
    Scratch scratch;
    writeNormal(normalFiles());
    // The target has the bytes of the normal VEX file, so the fingerprint matches and `apply` gets
    // as far as writing. With other bytes it would be refused, and the test would prove nothing.
    writeText("victim.txt", kOld0);
    fs::remove(fs::path("tmp_s.sh") / kVex0);
    // The target is made absolute because a relative one would be looked up from the work
    // directory, where the link stands, and not from the scratch directory.
    fs::create_symlink(fs::absolute("victim.txt"), fs::path("tmp_s.sh") / kVex0);
    writeText("e.json", editsText(print(kShape), false, {{0, kVex0, print(kOld0), "[[1,2,3],[-4,5,-7],[7,8,9]]"}}));
    Outcome o = runMesh({"apply", "s.sh", "e.json"});
    EXPECT_EQ(o.status, Status::ok) << o.console;
    EXPECT_EQ(readText("victim.txt"), kOld0);
    EXPECT_FALSE(fs::is_symlink(fs::path("tmp_s.sh") / kVex0));
    EXPECT_EQ(readText(fs::path("tmp_s.sh") / kVex0), textLines({"1,2,3", "-4,5,-7", "7,8,9"}));
}
#endif

// "line 1 column C", C the column of the last `mark` in the one-line `text`,
// or of its end when `mark` is empty.
std::string at(const std::string& text, const std::string& mark) {
    // Columns count bytes from 1, so a mark at the very start gives column 1. The last occurrence
    // is taken, which means a mark has to be long enough not to appear again behind the place that
    // is meant.
    std::size_t p = mark.empty() ? text.size() : text.rfind(mark);
    return "line 1 column " + std::to_string(p + 1);
}

// Edits that are refused before anything is written, each with its message.
TEST(MeshJson, ApplyRefusals) {
    const std::string shape = print(kShape), v0 = print(kOld0), v1 = print(kOld1);
    // Differs from the file in one number, so a refusal cannot be mistaken for a run that had
    // nothing to change.
    const std::string good = "[[1,2,3],[-4,5,-7],[7,8,9]]";
    // All that comes before the blocks, with a valid fingerprint. The case for another shape cuts
    // off the last 22 characters, which are the brace that closes the shape and the write_shape
    // key, to add a name inside the shape object. A change at the end of this text changes that
    // number.
    const std::string head = "{\"vorn_mesh_json\":2,\"shape\":{\"fingerprint\":\"" + shape + "\"},\"write_shape\":false,";
    const std::string nothing = "; nothing written\n";
    struct Case {
        const char* what;
        std::string edits;
        std::string console;
    };
    // Documents that are no edits: the message names where the reader stopped.
    struct Bad {
        // `mark` is the text at which the reader stops, or empty for the end of the document.
        // `why` is the reason alone; the loop at the end adds the position and the rest of the
        // message.
        const char* what;
        std::string edits, mark, why;
    };
    // A valid block 1 left open behind the fingerprint, so a case can append the vertices it wants
    // to test.
    const std::string blk = "{\"block\":1,\"vex\":\"" + kVex1 + "\",\"fingerprint\":\"" + v1 + "\",";
    // The place differs by kind. A bad number or bad base64 is named at its start, a vertex that
    // is too short just behind its closing bracket, and a missing key behind the object that lacks
    // it. The long string stops after 4097 bytes, the first beyond the limit. Of 21 brackets the
    // second is refused, since a block has to be an object, so the reader does not descend
    // further.
    const std::vector<Bad> bad = {
        {"not JSON", "vertices", "v", "expected an object"},
        {"empty", "", "", "expected an object"},
        {"a fraction", head + "\"blocks\":[" + blk + "\"vertices\":[[1.0,1,1]]}]}", "1.0",
         "not a whole number (write it without a fraction or an exponent)"},
        {"an exponent", head + "\"blocks\":[{\"block\":1e0}]}", "1e0",
         "not a whole number (write it without a fraction or an exponent)"},
        {"a number beyond 64 bits", head + "\"blocks\":[{\"block\":-9223372036854775809}]}", "-9", "a number too large"},
        {"a coordinate beyond 32 bits", head + "\"blocks\":[{\"vertices\":[[1,2, 4294967296]]}]}", "42",
         "a number too large"},
        {"a leading zero", head + "\"blocks\":[{\"block\":01}]}", "01", "a number with a leading zero"},
        {"a vertex of two", head + "\"blocks\":[{\"vertices\":[[1,2]]}]}", "]}]}", "a vertex has three coordinates [x,y,z]"},
        {"a vertex of four", head + "\"blocks\":[{\"vertices\":[[1,2,3,4]]}]}", "4]", "a vertex has three coordinates [x,y,z]"},
        {"coordinates not in threes", head + "\"blocks\":[{\"coordinates\":[1,2,3,4]}]}", "}]}",
         "\"coordinates\" holds three numbers a vertex"},
        {"vertices and coordinates", head + "\"blocks\":[{\"vertices\":[],\"coordinates\":[]}]}", "\"coordinates",
         "\"vertices\" and \"coordinates\" both given"},
        {"coordinates beyond 32 bits", head + "\"blocks\":[{\"coordinates\":[1,2,-4294967296]}]}", "-42",
         "a number too large"},
        {"an unknown key", head + "\"blocks\":[],\"write_shap\":true}", "\"write_shap", "unknown key \"write_shap\""},
        {"a key twice", head + "\"write_shape\":true,\"blocks\":[]}", "\"write_shape\":true", "\"write_shape\" given twice"},
        {"a missing key", "{\"vorn_mesh_json\":2,\"shape\":{\"fingerprint\":\"x\"},\"blocks\":[]}", "",
         "\"write_shape\" missing in the document"},
        {"a block without vertices", head + "\"blocks\":[{\"block\":1,\"vex\":\"v\",\"fingerprint\":\"x\"}]}", "]}",
         "\"vertices\" missing in a block"},
        {"text after the document", head + "\"blocks\":[]} {}", "{}", "text after the document"},
        {"a NUL after the document", head + "\"blocks\":[]}" + std::string(1, '\0'), std::string(1, '\0'),
         "text after the document"},
        {"a raw control byte in a string", head + "\"blocks\":[{\"vex\":\"a\tb\"}]}", "\t",
         "a control character in a string (write it as \\u00XX)"},
        {"bytes that are not UTF-8", head + "\"blocks\":[{\"vex\":\"a\xE9\"}]}", "\xE9", "a string holds bytes that are not UTF-8"},
        {"a lone surrogate", head + "\"blocks\":[{\"vex\":\"\\udc00\"}]}", "\"}]}", "a lone low surrogate in a string"},
        {"a surrogate without its pair", head + "\"blocks\":[{\"vex\":\"\\ud800x\"}]}", "x\"",
         "a high surrogate without its low surrogate"},
        {"an unknown escape", head + "\"blocks\":[{\"vex\":\"\\x\"}]}", "\"}]}", "an unknown escape in a string"},
        {"an unclosed string", head + "\"blocks\":[{\"vex\":\"abc", "", "a string without its closing quote"},
        {"an unclosed document", head + "\"blocks\":[", "", "expected an object"},
        {"a long string", head + "\"blocks\":[{\"vex\":\"" + std::string(4097, 'b') + std::string(900, 'c') + "\"}]}", std::string(900, 'c'),
         "a string longer than 4096 bytes"},
        {"nesting beyond the schema", head + "\"blocks\":" + std::string(21, '[') + std::string(21, ']') + "}",
         std::string(20, '[') + "]", "expected an object"},
        {"write_shape not a boolean", "{\"write_shape\":1}", "1}", "expected true or false"},
        {"a base64 digit that is none", head + "\"blocks\":[{\"vertices\":\"AAAA!AAA\"}]}", "\"AAAA!",
         "not base64 of 32-bit numbers"},
        {"base64 cut short", head + "\"blocks\":[{\"vertices\":\"AAAAAA\"}]}", "\"AAAAAA", "not base64 of 32-bit numbers"},
        {"base64 of bytes, not 32-bit numbers", head + "\"blocks\":[{\"vertices\":\"AAAAAAA=\"}]}", "\"AAAAAAA=",
         "not base64 of 32-bit numbers"},
        {"padding inside base64", head + "\"blocks\":[{\"lines\":\"AA==AAAAAAA=\"}]}", "\"AA==",
         "not base64 of 32-bit numbers"},
        {"an escape in base64", head + "\"blocks\":[{\"vertices\":\"AAAA\\u0041AAA\"}]}", "\"AAAA\\",
         "not base64 of 32-bit numbers"},
        {"packed vertices not in threes", head + "\"blocks\":[{\"vertices\":" + packedFloats({1, 2, 3, 4}) + "}]}",
         packedFloats({1, 2, 3, 4}), "\"vertices\" holds three numbers a vertex"},
        {"a line for each vertex", head + "\"blocks\":[" + blk + "\"vertices\":" + packedFloats({1, 2, 3}) +
         ",\"lines\":" + packed({1, 1}) + "}]}", "]}", "\"lines\" holds one number a vertex"},
    };
    const std::vector<Case> cases = {
        {"the shape file changed", editsText(print("shapf"), false, {{0, kVex0, v0, good}}),
         "s.sh changed since it was read" + nothing},
        {"a VEX file changed", editsText(shape, false, {{1, kVex1, v1, "[[1,1,1]]"}, {0, kVex0, print(kOld1), good}}),
         kVex0 + " changed since it was read" + nothing},
        {"too few vertices", editsText(shape, false, {{0, kVex0, v0, "[[1,2,3],[4,5,6]]"}}),
         "block 0: 2 vertices given, the block has 3" + nothing},
        {"too many vertices", editsText(shape, false, {{1, kVex1, v1, "[[1,2,3],[4,5,6]]"}}),
         "block 1: 2 vertices given, the block has 1" + nothing},
        {"beyond 16 bits", editsText(shape, false, {{1, kVex1, v1, "[[1,1,1]]"}, {0, kVex0, v0, "[[1,2,3],[4,5,6],[7,32768,9]]"}}),
         "block 0 VEX line 3: coordinate 32768 out of range -32768..32767" + nothing},
        {"below 16 bits", editsText(shape, false, {{1, kVex1, v1, "[[-32769,0,0]]"}}),
         "block 1 VEX line 1: coordinate -32769 out of range -32768..32767" + nothing},
        {"no such block", editsText(shape, false, {{2, kVex1, v1, "[[1,1,1]]"}}),
         "block 2: the work files have 2 blocks" + nothing},
        {"a negative block", editsText(shape, false, {{-1, kVex1, v1, "[[1,1,1]]"}}),
         "block -1: the work files have 2 blocks" + nothing},
        {"a block twice", editsText(shape, false, {{1, kVex1, v1, "[[1,1,1]]"}, {1, kVex1, v1, "[[1,1,1]]"}}),
         "block 1 is given twice" + nothing},
        {"another block's VEX file", editsText(shape, false, {{1, kVex0, v1, "[[1,1,1]]"}}),
         "block 1: the edits name the VEX file \"" + kVex0 + "\", the block's is " + kVex1 + nothing},
        {"a NUL escape in the name", editsText(shape, false, {{1, "VEX\\u0000", v1, "[[1,1,1]]"}}),
         "block 1: the edits name the VEX file \"VEX\\u0000\", the block's is " + kVex1 + nothing},
        {"another version", "{\"vorn_mesh_json\":1,\"shape\":{\"fingerprint\":\"x\"},\"write_shape\":false,\"blocks\":[]}",
         "the edits file is version 1, this vorn-mesh reads version 2" + nothing},
        {"another shape's read", head.substr(0, head.size() - 22) + ",\"name\":\"t.sh\"},\"write_shape\":false,\"blocks\":[]}",
         "the edits are for the shape file \"t.sh\", not s.sh" + nothing},
        {"a float rounded beyond 16 bits", editsText(shape, false, {{1, kVex1, v1, packedFloats({1, 32767.5f, 1})}}),
         "block 1 VEX line 1: coordinate 32768 out of range -32768..32767" + nothing},
        {"a float rounded below 16 bits", editsText(shape, false, {{1, kVex1, v1, packedFloats({-32768.5f, 1, 1})}}),
         "block 1 VEX line 1: coordinate -32769 out of range -32768..32767" + nothing},
        {"a float far beyond 64 bits", editsText(shape, false, {{1, kVex1, v1, packedFloats({1, 1, 1e30f})}}),
         "block 1 VEX line 1: coordinate 1000000015047466219876688855040 out of range -32768..32767" + nothing},
        {"not a number", editsText(shape, false, {{0, kVex0, v0, packedFloats({1, 2, 3, 4, 5, 6, 7, NAN, 9})}}),
         "block 0 VEX line 3: coordinate nan is not a finite number" + nothing},
        {"infinite", editsText(shape, false, {{0, kVex0, v0, packedFloats({1, 2, 3, -INFINITY, 5, 6, 7, 8, 9})}}),
         "block 0 VEX line 2: coordinate -inf is not a finite number" + nothing},
        {"infinite on its VEX line", editsText(shape, false, {{0, kVex0, v0, packedFloats({1, 2, 3, INFINITY, 5, 6, 7, 8, 9}) +
                                                                                  ", \"lines\": " + packed({2, 3, 1})}}),
         "block 0 VEX line 3: coordinate inf is not a finite number" + nothing},
        {"too few packed vertices", editsText(shape, false, {{0, kVex0, v0, packedFloats({1, 2, 3})}}),
         "block 0: 1 vertex given, the block has 3" + nothing},
        {"a line beyond the block", editsText(shape, false, {{0, kVex0, v0, packedFloats({1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                                                                                 ", \"lines\": " + packed({1, 4, 2})}}),
         "block 0: \"lines\" names line 4, the block has 3" + nothing},
        {"line 0", editsText(shape, false, {{1, kVex1, v1, "[[1,2,3]], \"lines\": " + packed({0})}}),
         "block 1: \"lines\" names line 0, the block has 1" + nothing},
        {"a negative line", editsText(shape, false, {{1, kVex1, v1, "[[1,2,3]], \"lines\": " + packed({0xFFFFFFFF})}}),
         "block 1: \"lines\" names line -1, the block has 1" + nothing},
        {"a line twice", editsText(shape, false, {{0, kVex0, v0, packedFloats({1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                                                                        ", \"lines\": " + packed({3, 1, 3})}}),
         "block 0: \"lines\" names line 3 twice" + nothing},
    };
    // Both lists end up in one form and share the loop, so a document that does not parse is held
    // to the same rule as a refused one: status, exact message and an untouched directory.
    std::vector<Case> all = cases;
    for (const Bad& b : bad) {
        all.push_back({b.what, b.edits, "the edits file, " + at(b.edits, b.mark) + ": " + b.why + nothing});
    }
    for (const Case& c : all) {
        Scratch scratch;
        writeNormal(normalFiles());
        writeText("e.json", c.edits);
        auto before = snapshot();
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        EXPECT_EQ(o.status, Status::failure) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

// The edits file is what is missing or of the wrong kind here, so the set-up replaces the usual
// writing of e.json. The message does not repeat the path, and a FIFO has to be refused without
// waiting on it.
TEST(MeshJson, ApplyEditsFileItself) {
    struct Case {
        const char* what;
        void (*setUp)();
        std::string console;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, "the edits file cannot be opened; nothing written\n"},
#ifndef _WIN32
        {"a FIFO", [] { fifoAt("e.json"); }, "the edits file cannot be opened; nothing written\n"},
#endif
        {"a directory", [] { dirAt("e.json"); }, "the edits file cannot be opened; nothing written\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeNormal(normalFiles());
        c.setUp();
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        EXPECT_EQ(o.status, Status::failure) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
    }
}

// Only VEX files whose vertices change are written, in the extraction's form;
// the console names each changed block and its lines.
TEST(MeshJson, ApplyWritesChangedVexFiles) {
    const std::string shape = print(kShape), v0 = print(kOld0), v1 = print(kOld1);
    struct Case {
        const char* what;
        std::vector<EditBlockText> blocks;
        std::string console, vex0, vex1;
    };
    const std::vector<Case> cases = {
        {"nothing listed", {}, "nothing changed\n", kOld0, kOld1},
        {"the same vertices", {{0, kVex0, v0, "[[1,2,3],[-4,5,-6],[7,8,9]]"}}, "nothing changed\n", kOld0, kOld1},
        {"one vertex", {{0, kVex0, v0, "[[1,2,3],[-4,5,-6],[7,8,-9]]"}},
         "block 0: 1 vertex changed (" + kVex0 + " line 3)\n", textLines({"1,2,3", "-4,5,-6", "7,8,-9"}), kOld1},
        {"two blocks, the 16-bit limits",
         {{1, kVex1, v1, "[[32767,-32768,0]]"}, {0, kVex0, v0, "[[0,2,3],[-4,5,-6],[-7,8,9]]"}},
         "block 1: 1 vertex changed (" + kVex1 + " line 1)\nblock 0: 2 vertices changed (" + kVex0 + " lines 1, 3)\n",
         textLines({"0,2,3", "-4,5,-6", "-7,8,9"}), textLines({"32767,-32768,0"})},
        // Floats are rounded to the nearest integer, halves away from zero.
        {"floats, the same vertices", {{0, kVex0, v0, packedFloats({1, 2.49f, 2.5f, -4, 4.5f, -5.5f, 7.4999f, 8, 9})}},
         "nothing changed\n", kOld0, kOld1},
        {"floats rounded",
         {{0, kVex0, v0, packedFloats({1, 2, 3, -4.5f, 5.5f, -0.4f, 7, 8, 9})}, {1, kVex1, v1, packedFloats({32767.49f, -32768.49f, -0.5f})}},
         "block 0: 1 vertex changed (" + kVex0 + " line 2)\nblock 1: 1 vertex changed (" + kVex1 + " line 1)\n",
         textLines({"1,2,3", "-5,6,0", "7,8,9"}), textLines({"32767,-32768,-1"})},
        // "lines" puts each vertex given on its VEX line.
        {"floats on their lines", {{0, kVex0, v0, packedFloats({7, 8, 9.5f, 1, 2, 3, -4, 5, -6}) + ", \"lines\": " + packed({3, 1, 2})}},
         "block 0: 1 vertex changed (" + kVex0 + " line 3)\n", textLines({"1,2,3", "-4,5,-6", "7,8,10"}), kOld1},
        {"whole numbers on their lines", {{0, kVex0, v0, "[[-4,5,-6],[7,8,9],[1,2,4]], \"lines\": " + packed({2, 3, 1})}},
         "block 0: 1 vertex changed (" + kVex0 + " line 1)\n", textLines({"1,2,4", "-4,5,-6", "7,8,9"}), kOld1},
    };
    // Both VEX files and the shape file are compared in each case, so a write to a block that did
    // not change, or to a shape file the edits did not ask for, is caught.
    for (const Case& c : cases) {
        Scratch scratch;
        writeNormal(normalFiles());
        writeText("e.json", editsText(shape, false, c.blocks));
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        EXPECT_EQ(o.status, Status::ok) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        EXPECT_EQ(readText(fs::path("tmp_s.sh") / kVex0), c.vex0) << c.what;
        EXPECT_EQ(readText(fs::path("tmp_s.sh") / kVex1), c.vex1) << c.what;
        EXPECT_EQ(readText("s.sh"), kShape) << c.what;
    }
}

// A VEX file in another form than the extraction's (blanks, a byte order
// mark, CR LF) is rewritten whole in the extraction's form once a vertex of
// it changes; the changed lines are counted as the lines of the vertices.
TEST(MeshJson, ApplyRewritesInTheExtractionsForm) {
    Scratch scratch;
    Files files = normalFiles();
    // A byte order mark, blanks round the numbers, CR LF line ends and an empty last line. That
    // last line is no vertex: the edits give three and the block accepts them.
    files[0].second = "\xEF\xBB\xBF 1, 2 ,3\r\n-4,5,-6\r\n7,8,9\r\n\r\n";
    writeNormal(files);
    // The fingerprint is of the file's raw bytes, mark and line ends included. One taken from the
    // tidy form of the same numbers would not match.
    writeText("e.json", editsText(print(kShape), false,
                                  {{0, kVex0, print(files[0].second), "[[1,2,3],[-4,5,-6],[7,8,10]]"}}));
    Outcome o = runMesh({"apply", "s.sh", "e.json"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "block 0: 1 vertex changed (" + kVex0 + " line 3)\n");
    EXPECT_EQ(readText(fs::path("tmp_s.sh") / kVex0), textLines({"1,2,3", "-4,5,-6", "7,8,10"}));
}

// Extract, read as JSON, move one vertex, apply with the rebuild: the shape
// file differs in exactly that vertex's six bytes, and a second apply of the
// same edits is refused, the shape file having changed.
ShapeBuilder twoBlocks() {
    // The builder records where each header lies, and the tests find vertex v of block n at
    // headers[n] + 7 + 6 * v.
    ShapeBuilder b;
    b.marker();
    b.block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}}).polygonBackward(0x41, {0, 1, 2, 3}, 1).fill(40, 0x7F);
    b.block({{100, 200, 300}, {-100, -200, -300}}, 0x1E).polygonBackward(0x41, {4, 5}, 1).opcode(0xE0);
    return b;
}

// The value of `"key":"` .. `"` after `from` in a document.
std::string field(const std::string& doc, const std::string& key, std::size_t from = 0) {
    // Finds the first match at or behind `from`. From 0, "fingerprint" is the shape's; from the
    // start of a block it is that block's. It relies on the document having no blank behind the
    // colon, and the value is returned as written, with no escapes undone.
    std::size_t at = doc.find("\"" + key + "\":\"", from);
    if (at == std::string::npos) return {};
    // Steps over the key and four more characters: its two quotes, the colon and the quote that
    // opens the value.
    at += key.size() + 4;
    return doc.substr(at, doc.find('"', at) - at);
}

TEST(MeshJson, RoundTripChangesExactlyOneVertex) {
    Scratch scratch;
    ShapeBuilder b = twoBlocks();
    writeBytes("s.sh", b.bytes);
    ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
    Outcome read = runMesh({"json", "s.sh"});
    ASSERT_EQ(read.status, Status::ok) << read.console;
    std::size_t block0 = read.console.find("{\"block\":0,");
    ASSERT_NE(block0, std::string::npos);
    ASSERT_NE(read.console.find("\"vertices\":[[1,2,3],[4,5,6],[7,8,9],[-1,-2,-3]]"), std::string::npos);
    // Every byte of vertex 2 differs: 7,8,9 -> -7000,300,-2000.
    writeText("e.json", editsText(field(read.console, "fingerprint"), true,
                                  {{0, field(read.console, "vex", block0), field(read.console, "fingerprint", block0),
                                    "[[1,2,3],[4,5,6],[-7000,300,-2000],[-1,-2,-3]]"}}));
    Outcome o = runMesh({"apply", "s.sh", "e.json"});
    ASSERT_EQ(o.status, Status::ok) << o.console;
    const std::string vex = field(read.console, "vex", block0);
    EXPECT_EQ(o.console, "block 0: 1 vertex changed (" + vex + " line 3)\ns.sh: 6 bytes changed\n");

    std::vector<std::uint8_t> expected = b.bytes;
    // Past the header's 7 bytes and the two vertices of 6 bytes that come before vertex 2.
    const std::size_t at = b.headers[0] + 7 + 12;
    // -7000 is 0xE4A8, 300 is 0x012C and -2000 is 0xF830, each low byte first. The old bytes were
    // 07 00 08 00 09 00, so all six differ and the console's count of changed bytes can be checked
    // exactly.
    const std::uint8_t vertex[6] = {0xA8, 0xE4, 0x2C, 0x01, 0x30, 0xF8};
    for (std::size_t i = 0; i < 6; ++i) expected[at + i] = vertex[i];
    std::vector<std::uint8_t> after = readBytes("s.sh");
    ASSERT_EQ(after.size(), expected.size());
    // Counts against the original bytes, so a stray change elsewhere in the file would raise the
    // number above six.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < after.size(); ++i) differ += after[i] != b.bytes[i];
    EXPECT_EQ(differ, 6u);
    EXPECT_EQ(after, expected);

    // The VEX file has changed by now as well, but the message names s.sh, because the shape's
    // fingerprint is compared first.
    Outcome again = runMesh({"apply", "s.sh", "e.json"});
    EXPECT_EQ(again.status, Status::failure);
    EXPECT_EQ(again.console, "s.sh changed since it was read; nothing written\n");
    EXPECT_EQ(readBytes("s.sh"), expected);
}

// The vertices as one flat array of coordinates: the same apply, the same files.
TEST(MeshJson, CoordinatesAreTheVerticesFlat) {
    // Keeps the console and the files of each run, so the two forms are compared by their effects
    // and not just by their messages.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> outcomes;
    for (const auto& [key, vertices] : {std::pair<std::string, std::string>{"vertices", "[[1,2,3],[4,5,6],[-7000,300,-2000],[-1,-2,-3]]"},
                                        {"coordinates", "[1, 2, 3, 4, 5, 6, -7000, 300, -2000, -1, -2, -3]"}}) {
        Scratch scratch;
        writeBytes("s.sh", twoBlocks().bytes);
        ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
        Outcome read = runMesh({"json", "s.sh"});
        std::size_t block0 = read.console.find("{\"block\":0,");
        std::string edits = editsText(field(read.console, "fingerprint"), true,
                                      {{0, field(read.console, "vex", block0), field(read.console, "fingerprint", block0),
                                        vertices}});
        std::size_t at = edits.find("\"vertices\": ");
        // Exchanges just the key. The value behind it was already built in the form that the new
        // key takes.
        edits.replace(at, std::string("\"vertices\"").size(), "\"" + key + "\"");
        writeText("e.json", edits);
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        ASSERT_EQ(o.status, Status::ok) << key << ": " << o.console;
        std::map<std::string, std::string> files = snapshot();
        // The edits file differs between the two runs by design, so it is taken out before the
        // comparison.
        files.erase("./e.json");
        outcomes.emplace_back(o.console, files);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
    // Guards the comparison above, which would also hold if both runs had changed nothing.
    EXPECT_NE(outcomes[0].first.find("1 vertex changed"), std::string::npos) << outcomes[0].first;
}

// After its lines, the fingerprints of the files as the apply left them; a
// refusal prints its message alone.
TEST(MeshJson, ApplyPrintsTheFingerprintsItLeft) {
    Scratch scratch;
    writeBytes("s.sh", twoBlocks().bytes);
    ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
    Outcome read = runMesh({"json", "s.sh"});
    std::size_t block0 = read.console.find("{\"block\":0,");
    writeText("e.json", editsText(field(read.console, "fingerprint"), true,
                                  {{0, field(read.console, "vex", block0), field(read.console, "fingerprint", block0),
                                    "[[1,2,3],[4,5,6],[-7000,300,-2000],[-1,-2,-3]]"}}));
    // The option stands before the shape name here and between the two names in the second run
    // below; both places have to work.
    Outcome o = runMesh({"apply", "--fingerprints", "s.sh", "e.json"});
    ASSERT_EQ(o.status, Status::ok) << o.console;
    const std::string lines = "block 0: 1 vertex changed (" + field(read.console, "vex", block0) +
                              " line 3)\ns.sh: 6 bytes changed\n";
    // The blocks the edits list also give their vertices, as the compact form does.
    std::string fingerprints = runMesh({"json", "--fingerprints", "s.sh"}).console;
    std::size_t closed = fingerprints.find("\"}", fingerprints.find("{\"block\":0,"));
    ASSERT_NE(closed, std::string::npos);
    // The position found is the quote that ends the fingerprint, so one further is just before the
    // brace that closes block 0. Block 1 is not in the edits and stays without vertices.
    fingerprints.insert(closed + 1, ",\n\"vertices\":" + packedFloats({1, 2, 3, 4, 5, 6, -7000, 300, -2000, -1, -2, -3}));
    EXPECT_EQ(o.console, lines + fingerprints);
    Outcome again = runMesh({"apply", "s.sh", "--fingerprints", "e.json"});
    EXPECT_EQ(again.status, Status::failure);
    EXPECT_EQ(again.console, "s.sh changed since it was read; nothing written\n");
}

// A rebuild that refuses (here a block not listed whose VEX file holds a
// value beyond 16 bits) leaves the shape file, and puts the VEX files back;
// without write_shape too, as `vorn b` would refuse them later.
TEST(MeshJson, FailedRebuildWritesNothing) {
    for (bool write : {true, false}) {
        Scratch scratch;
        ShapeBuilder b = twoBlocks();
        writeBytes("s.sh", b.bytes);
        ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
        Outcome read = runMesh({"json", "s.sh"});
        ASSERT_EQ(read.status, Status::ok);
        std::size_t block0 = read.console.find("{\"block\":0,"), block1 = read.console.find("{\"block\":1,");
        const std::string vex0 = field(read.console, "vex", block0), vex1 = field(read.console, "vex", block1);
        // Block 1 is spoiled after the document was read, but the edits do not list it, so no
        // fingerprint catches it. The error appears when the rebuild reads all the VEX files,
        // which makes this a late failure.
        writeText(fs::path("tmp_s.sh") / vex1, textLines({"100,200,300", "40000,0,0"}));
        writeText("e.json", editsText(field(read.console, "fingerprint"), write,
                                      {{0, vex0, field(read.console, "fingerprint", block0),
                                        "[[1,2,3],[4,5,6],[7,8,10],[-1,-2,-3]]"}}));
        auto before = snapshot();
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, pathText("tmp_s.sh", vex1) + " line 2: coordinate 40000 out of range -32768..32767\ns.sh" +
                                 (write ? " was not rebuilt" : ": the work files would not rebuild it") +
                                 "; nothing written\n");
        // By then the new VEX file of block 0 may have been put in place, so equality here means
        // that it was put back. The spoiled file stays too, since the snapshot was taken after it
        // was written.
        EXPECT_EQ(snapshot(), before);
    }
}

// Block 1's header is block 0's vertex 1 (its first byte the last of vertex
// 0), so block 1's two vertices are block 0's vertices 2 and 3.
ShapeBuilder overlapping() {
    ShapeBuilder b;
    b.marker();
    // Vertex 0 ends with the high byte of 3, which is 00, and 130,2,0 is stored as 82 00 02 00 00
    // 00. Together they read 00 82 00 02 00 00 00, a header for two vertices. It ends with vertex
    // 1, so its block starts exactly at vertex 2.
    b.block({{1, 2, 3}, {130, 2, 0}, {10, 20, 30}, {40, 50, 60}}).polygonBackward(0x41, {0, 2, 3}, 1).opcode(0xE0);
    return b;
}

// An edit to bytes that two blocks share lands, whichever block's object it
// was made in, and the other block's VEX file is made to show it: a stale
// copy would undo it at the next rebuild.
TEST(MeshJson, SharedBytesLandAndBothFilesShowThem) {
    struct Case {
        const char* what;
        int block;                     // the block the edit is made in
        std::string vertices;          // its new vertices
        bool alsoOther;                // the other block listed too, unchanged
        std::array<std::int16_t, 3> lands;  // block 0's vertex 2 afterwards
    };
    // Both cases end with the same bytes. In the second, block 0 is listed with its old values for
    // the shared vertex; these count as unchanged and must not compete with the new ones from
    // block 1.
    const std::vector<Case> cases = {
        {"edited in block 0", 0, "[[1,2,3],[130,2,0],[-7,-8,-9],[40,50,60]]", false, {-7, -8, -9}},
        {"edited in block 1, block 0 listed unchanged", 1, "[[-7,-8,-9],[40,50,60]]", true, {-7, -8, -9}},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        ShapeBuilder b = overlapping();
        writeBytes("s.sh", b.bytes);
        ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
        Outcome read = runMesh({"json", "s.sh"});
        ASSERT_EQ(read.status, Status::ok) << read.console;
        std::size_t at0 = read.console.find("{\"block\":0,"), at1 = read.console.find("{\"block\":1,");
        ASSERT_NE(at1, std::string::npos) << read.console;
        ASSERT_NE(read.console.find("\"vertices\":[[10,20,30],[40,50,60]]", at1), std::string::npos) << read.console;
        const std::string vex0 = field(read.console, "vex", at0), vex1 = field(read.console, "vex", at1);
        std::vector<EditBlockText> blocks;
        std::size_t at = c.block == 0 ? at0 : at1;
        blocks.push_back({c.block, field(read.console, "vex", at), field(read.console, "fingerprint", at), c.vertices});
        if (c.alsoOther)
            blocks.push_back({0, vex0, field(read.console, "fingerprint", at0), "[[1,2,3],[130,2,0],[10,20,30],[40,50,60]]"});
        writeText("e.json", editsText(field(read.console, "fingerprint"), true, blocks));
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        ASSERT_EQ(o.status, Status::ok) << c.what << o.console;
        const std::string other = c.block == 0 ? "block 1: 1 vertex changed (" + vex1 + " line 1), bytes it shares with block 0"
                                               : "block 0: 1 vertex changed (" + vex0 + " line 3), bytes it shares with block 1";
        const std::string own = c.block == 0 ? "block 0: 1 vertex changed (" + vex0 + " line 3)"
                                             : "block 1: 1 vertex changed (" + vex1 + " line 1)";
        EXPECT_EQ(o.console, own + "\n" + other + "\ns.sh: 6 bytes changed\n") << c.what;
        std::vector<std::uint8_t> expected = b.bytes;
        for (std::size_t i = 0; i < 3; ++i) {
            auto v = static_cast<std::uint16_t>(c.lands[i]);
            // Vertex 2 of block 0 is at the same place as vertex 0 of block 1, so one expectation
            // serves both cases. Each coordinate takes two bytes, low byte first.
            expected[b.headers[0] + 7 + 12 + 2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            expected[b.headers[0] + 7 + 12 + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        EXPECT_EQ(readBytes("s.sh"), expected) << c.what;
        EXPECT_EQ(readText(fs::path("tmp_s.sh") / vex0), textLines({"1,2,3", "130,2,0", "-7,-8,-9", "40,50,60"})) << c.what;
        EXPECT_EQ(readText(fs::path("tmp_s.sh") / vex1), textLines({"-7,-8,-9", "40,50,60"})) << c.what;
        // The work files and the shape file agree: a rebuild changes nothing.
        ASSERT_EQ(runVorn({"b", "s.sh"}).status, Status::ok) << c.what;
        EXPECT_EQ(readBytes("s.sh"), expected) << c.what;
    }
}

// A block whose header no longer matches its VEX file's name (a count byte
// changed after the extraction) is one the rebuild passes over: an edit of it
// is refused by name, whether or not the shape file is to be rebuilt, and
// nothing is written.
TEST(MeshJson, ABlockTheRebuildPassesOverIsRefused) {
    for (bool write : {true, false}) {
        Scratch scratch;
        ShapeBuilder b = twoBlocks();
        writeBytes("s.sh", b.bytes);
        ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
        std::vector<std::uint8_t> changed = b.bytes;
        // The fourth byte of the header is the count. The document is read after this change, so
        // its fingerprint is that of the changed file, and the refusal has to come from the
        // comparison of header and file name.
        changed[b.headers[1] + 3] = 5;  // block 1 of 2 vertices now says 5
        writeBytes("s.sh", changed);
        Outcome read = runMesh({"json", "s.sh"});
        ASSERT_EQ(read.status, Status::ok) << read.console;
        std::size_t at1 = read.console.find("{\"block\":1,");
        const std::string vex1 = field(read.console, "vex", at1);
        writeText("e.json", editsText(field(read.console, "fingerprint"), write,
                                      {{1, vex1, field(read.console, "fingerprint", at1), "[[100,200,301],[-100,-200,-300]]"}}));
        // With the shape file asked for or not, the VEX file must stay as it is: an edit written
        // there would look accepted, although the rebuild would pass over it.
        auto before = snapshot();
        Outcome o = runMesh({"apply", "s.sh", "e.json"});
        EXPECT_EQ(o.status, Status::failure) << write;
        EXPECT_EQ(o.console, "block 1 (" + vex1 + "): the shape file has no block of 2 vertices at " +
                                 std::to_string(b.headers[1] + 7) + " now; run vorn e again; nothing written\n")
            << write;
        EXPECT_EQ(snapshot(), before) << write;
    }
}

// An edit of block 0's vertex 1, which is block 1's header, together with
// one of the vertex the two blocks share: block 1's VEX file would be
// rewritten to show the shared vertex, and the next rebuild would pass over
// it. Refused, and nothing is written; the header alone changed is no
// refusal, as no file of block 1 is rewritten.
TEST(MeshJson, AnEditThatUnmakesARewrittenBlockIsRefused) {
    Scratch scratch;
    ShapeBuilder b = overlapping();
    writeBytes("s.sh", b.bytes);
    ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
    Outcome read = runMesh({"json", "s.sh"});
    std::size_t at0 = read.console.find("{\"block\":0,"), at1 = read.console.find("{\"block\":1,");
    ASSERT_NE(at1, std::string::npos) << read.console;
    const std::string vex0 = field(read.console, "vex", at0), vex1 = field(read.console, "vex", at1);
    // Changing 130,2,0 to 130,3,0 turns the count in block 1's header from 2 to 3, so the header
    // no longer fits the name of its VEX file. The change of vertex 2 is what would require that
    // file to be rewritten, and the two together lead to the refusal.
    writeText("e.json", editsText(field(read.console, "fingerprint"), true,
                                  {{0, vex0, field(read.console, "fingerprint", at0),
                                    "[[1,2,3],[130,3,0],[-7,-8,-9],[40,50,60]]"}}));
    auto before = snapshot();
    Outcome o = runMesh({"apply", "s.sh", "e.json"});
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_EQ(o.console, "block 1 (" + vex1 + "): the edits change the header of its block of 2 vertices at " +
                             std::to_string(b.headers[0] + 7 + 12) + "; nothing written\n");
    EXPECT_EQ(snapshot(), before);
}

// The same shared vertex given two different new values: the rebuild's
// merge refuses, and nothing is written.
TEST(MeshJson, SharedBytesGivenTwoValuesAreRefused) {
    Scratch scratch;
    ShapeBuilder b = overlapping();
    writeBytes("s.sh", b.bytes);
    ASSERT_EQ(runVorn({"e", "s.sh"}).status, Status::ok);
    Outcome read = runMesh({"json", "s.sh"});
    std::size_t at0 = read.console.find("{\"block\":0,"), at1 = read.console.find("{\"block\":1,");
    ASSERT_NE(at1, std::string::npos) << read.console;
    // Both blocks are listed with a real change of the same six bytes, -7,-8,-9 against 7,8,9.
    // Neither is an unchanged copy that could give way, so there is no value to choose.
    writeText("e.json", editsText(field(read.console, "fingerprint"), true,
                                  {{0, field(read.console, "vex", at0), field(read.console, "fingerprint", at0),
                                    "[[1,2,3],[130,2,0],[-7,-8,-9],[40,50,60]]"},
                                   {1, field(read.console, "vex", at1), field(read.console, "fingerprint", at1),
                                    "[[7,8,9],[40,50,60]]"}}));
    auto before = snapshot();
    Outcome o = runMesh({"apply", "s.sh", "e.json"});
    EXPECT_EQ(o.status, Status::failure);
    // Just a fragment of the merge's message is checked, so its exact wording is left open. The
    // end is compared in full, because it tells the user that no file was touched.
    EXPECT_NE(o.console.find("set byte"), std::string::npos) << o.console;
    EXPECT_TRUE(o.console.ends_with("s.sh was not rebuilt; nothing written\n")) << o.console;
    EXPECT_EQ(snapshot(), before);
}

#ifndef _WIN32
// The built program: the document on standard output and exit 0; a refusal
// with its one line and exit 1.
TEST(MeshJson, ThroughTheBinary) {
    Scratch scratch;
    writeNormal(normalFiles());
    // Sends the two output streams to separate files and gives the program an empty input, so it
    // cannot wait for the terminal. The path is quoted in case it holds blanks.
    auto run = [](const std::string& args) {
        std::string command = std::string("'") + VORN_MESH_BINARY + "' " + args + " > out.txt 2> err.txt < /dev/null";
        int status = std::system(command.c_str());
        // system returns a wait status and not the exit code. A program ended by a signal gives
        // -1, which matches none of the codes expected below.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("json s.sh"), 0);
    // The run inside the test process is the reference, so this checks that the program adds
    // nothing and loses nothing on its way to standard output.
    EXPECT_EQ(readText("out.txt"), runMesh({"json", "s.sh"}).console);
    EXPECT_EQ(readText("err.txt"), "");
    writeText("e.json", editsText(print(kShape), false, {{1, kVex1, print(kOld1), "[[5,5,5]]"}}));
    EXPECT_EQ(run("apply s.sh e.json"), 0);
    EXPECT_EQ(readText("out.txt"), "block 1: 1 vertex changed (" + kVex1 + " line 1)\n");
    // The first run left the shape file alone, so its fingerprint still matches. This time the
    // changed VEX file is what refuses the repeated edits.
    EXPECT_EQ(run("apply s.sh e.json"), 1);
    EXPECT_EQ(readText("out.txt"), kVex1 + " changed since it was read; nothing written\n");
    fs::remove(fs::path("tmp_s.sh") / kFac0);
    EXPECT_EQ(run("json s.sh"), 1);
    EXPECT_EQ(readText("out.txt"), pathText("tmp_s.sh", kFac0) + ": cannot be opened\n");
    // A missing argument ends with 2, which tells wrong usage apart from a refusal, which ends
    // with 1.
    EXPECT_EQ(run("apply s.sh"), 2);
}
#endif

// An apply whose vertex's bytes make a block header says so as vorn b does,
// with the shape file written or only checked.
TEST(MeshJson, ApplySaysTheBlockHeaderAnEditMakes) {
    const std::string vex = "VEX_house.sh_2_0_8_23_.TXT";
    // Vertex 5,130,1 is stored from byte 23 as 05 00 82 00 01 00. From byte 24 that reads 00 82 00
    // 01, the start of a header for one vertex, and its 7 bytes put the vertex at 24 + 7 = 31.
    const std::string line = nativePath("tmp_house.sh/" + vex) +
                             " line 1: makes a block header at byte 24; the next extraction will see a block of 1 "
                             "vertex at 31\n";
    const std::string changed = "block 0: 1 vertex changed (" + vex + " line 1)\n";
    for (bool write : {true, false}) {
        Scratch scratch;
        writeBytes("house.sh", makeSampleShape());
        ASSERT_EQ(runVorn({"e", "house.sh"}).status, Status::ok);
        writeText("e.json", editsText(print(readText("house.sh")), write,
                                      {{0, vex, print(readText("tmp_house.sh/" + vex)),
                                        "[[5,130,1],[100,0,-100],[100,0,100],[-100,0,100],[-100,150,-100],"
                                        "[100,150,-100],[100,150,100],[-100,150,100]]"}}));
        Outcome o = runMesh({"apply", "house.sh", "e.json"});
        EXPECT_EQ(o.status, Status::ok) << write;
        // The warning comes before the list of changes, and it does not make the run fail. Five
        // bytes count as changed and not six, as one of the new bytes equals the one it replaces.
        EXPECT_EQ(o.console, line + changed + (write ? "house.sh: 5 bytes changed\n" : "")) << write;
        std::vector<std::uint8_t> want = makeSampleShape();
        const std::uint8_t vertex[6] = {5, 0, 0x82, 0, 1, 0};  // 5,130,1
        // The vertex is put in just for the run that writes; the other run has to leave the shape
        // file as the sample made it.
        if (write) std::copy(vertex, vertex + 6, want.begin() + 23);
        EXPECT_EQ(readBytes("house.sh"), want) << write;
        // The document of the work files says what vorn b will find, until it has run.
        std::string notice = line.substr(0, line.size() - 1);
        // Doubles each backslash, as JSON writes a Windows path. Stepping by two passes both the
        // inserted one and the original, which would otherwise be found again without end.
        for (std::size_t at = 0; (at = notice.find('\\', at)) != std::string::npos; at += 2) notice.insert(at, 1, '\\');
        EXPECT_EQ(countOf(runMesh({"json", "house.sh"}).console,
                          write ? "\"notices\":[],\n" : "\"notices\":[\n\"" + notice + "\"],\n"),
                  1u)
            << write;
    }
}

} // namespace

} // namespace vorn
