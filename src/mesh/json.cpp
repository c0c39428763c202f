#include "mesh/json.h"

#include <vector>

#include "mesh/message.h"
#include "mesh/utf8.h"
#include "mesh/work.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace vorn {

namespace {

void appendEscapedByte(std::string& out, unsigned char c) {
    out += "\\u00";
    out += "0123456789abcdef"[c >> 4];
    out += "0123456789abcdef"[c & 15];
}

struct Printer {
    Sink& out;
    std::string buf;  // one short piece at a time

    void flush() {
        out.put(buf);
        buf.clear();
    }
    void key(std::string_view k) {
        appendJsonText(buf, k);
        buf += ':';
    }
    void number(std::int64_t v) { appendNum(buf, v); }
    void list(const std::vector<std::int64_t>& values) {
        buf += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) buf += ',';
            appendNum(buf, values[i]);
        }
        buf += ']';
        if (buf.size() >= 4096) flush();
    }
};

bool shapeFingerprint(MeshRun& run, Fingerprint& print) {
    guardMappedReads(run.shFileName + ": cannot be read\n");
    switch (fingerprintFile(pathOf(run.shFileName), print)) {
    case FingerprintResult::ok: return true;
    case FingerprintResult::openError: return fail(run, run.shFileName + ": cannot be opened");
    case FingerprintResult::readError: return fail(run, run.shFileName + ": cannot be read");
    }
    return false;
}

bool inside(const std::vector<std::int64_t>& list, std::size_t n) {
    for (std::int64_t v : list)
        if (!inBlock(v, n)) return false;
    return true;
}

// Block b's entry; the reading's messages and notices go to run.out. With `p`
// null the files are only read and checked, and the VEX file's fingerprint
// goes to `print`; with `p` the entry is printed and the VEX file must still
// have `print`.
bool blockEntry(MeshRun& run, const WorkSet& set, const MeshBlock& b, Fingerprint& print, Printer* p) {
    auto n = static_cast<std::size_t>(b.vertexCount);
    std::vector<std::int64_t> three(3);
    bool first = true;
    auto vertex = [&](const std::array<std::int32_t, 3>& v) {
        if (p == nullptr) return;
        if (!first) p->buf += ',';
        first = false;
        three.assign(v.begin(), v.end());
        p->list(three);
    };
    auto list = [&](const std::vector<std::int64_t>& values) {
        if (p == nullptr || !inside(values, n)) return;
        if (!first) p->buf += ',';
        first = false;
        p->list(values);
    };
    if (p == nullptr) return streamVertices(run, set, b, vertex, &print) && streamLists(run, set, b.edgName, true, list) &&
                             streamLists(run, set, b.facName, false, list);

    p->buf += "{";
    p->key("block");
    p->number(b.number);
    p->buf += ',';
    p->key("vex");
    appendJsonText(p->buf, b.vexName);
    p->buf += ',';
    p->key("start");
    p->number(b.start);
    p->buf += ',';
    p->key("count");
    p->number(b.vertexCount);
    p->buf += ',';
    p->key("fingerprint");
    appendJsonText(p->buf, print.text());
    p->buf += ",\n";
    p->key("vertices");
    p->buf += '[';
    first = true;
    Fingerprint again;
    if (!streamVertices(run, set, b, vertex, &again)) return false;
    if (again.size != print.size || again.hash != print.hash)
        return fail(run, workPathText(set, b.vexName) + ": changed while it was read");
    p->buf += "],\n";
    p->key("faces");
    p->buf += '[';
    first = true;
    if (!streamLists(run, set, b.facName, false, list)) return false;
    p->buf += "],\n";
    p->key("edges");
    p->buf += '[';
    first = true;
    if (!streamLists(run, set, b.edgName, true, list)) return false;
    p->buf += "]}";
    return true;
}

} // namespace

void appendJsonText(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t p = 0; p < text.size();) {
        auto c = static_cast<unsigned char>(text[p]);
        std::size_t n = utf8Length(text, p);
        if (n == 0 || c < 0x20) {
            appendEscapedByte(out, c);
            ++p;
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out.append(text.substr(p, n));
        p += n;
    }
    out += '"';
}

std::string jsonReadForm(std::string_view text) {
    std::string out;
    for (std::size_t p = 0; p < text.size();) {
        std::size_t n = utf8Length(text, p);
        if (n > 0) {
            out.append(text.substr(p, n));
            p += n;
            continue;
        }
        auto c = static_cast<unsigned char>(text[p++]);  // >= 0x80: two bytes in UTF-8
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The lines of a console text as JSON strings, each on a line of its own.
void appendLines(std::string& out, std::string_view text) {
    bool first = true;
    forEachLine(text, [&](std::string_view line, std::int64_t) {
        out += first ? "\n" : ",\n";
        first = false;
        appendJsonText(out, line);
        return true;
    });
}

Status meshJson(MeshRun& run) {
    WorkSet set;
    Fingerprint shape;
    if (!shapeFingerprint(run, shape) || !listWorkSet(run, set)) return Status::failure;
    // Every file is read and checked before the document begins, so a
    // refusal prints its message alone, and the notices of the reading go
    // into the document: standard output holds nothing else. The second
    // reading prints.
    MeshRun check;
    check.shFileName = run.shFileName;
    std::vector<Fingerprint> prints(set.blocks.size());
    for (const MeshBlock& b : set.blocks) {
        if (!blockEntry(check, set, b, prints[static_cast<std::size_t>(b.number)], nullptr)) {
            run.out.put(check.out.buf);
            return Status::failure;
        }
    }

    Printer p{run.out, {}};
    p.buf += '{';
    p.key("vorn_mesh_json");
    p.number(kJsonVersion);
    p.buf += ",\n";
    p.key("shape");
    p.buf += '{';
    p.key("name");
    appendJsonText(p.buf, shapeBaseName(run.shFileName));
    p.buf += ',';
    p.key("fingerprint");
    appendJsonText(p.buf, shape.text());
    p.buf += "},\n";
    p.key("work_dir");
    appendJsonText(p.buf, textOf(set.dir.filename()));
    p.buf += ",\n";
    p.key("notices");
    p.buf += '[';
    appendLines(p.buf, check.out.buf);
    p.buf += "],\n";
    p.key("blocks");
    p.buf += "[\n";
    for (const MeshBlock& b : set.blocks) {
        if (b.number > 0) p.buf += ",\n";
        // A file changed since the first reading ends the document part-way:
        // the message follows on a line of its own, and the status tells.
        MeshRun again;
        again.shFileName = run.shFileName;
        if (!blockEntry(again, set, b, prints[static_cast<std::size_t>(b.number)], &p)) {
            p.buf.clear();
            // Its message is the reading's last line; notices come before it.
            std::string_view text = again.out.buf;
            text.remove_suffix(text.ends_with('\n') ? 1 : 0);
            run.out.put('\n');
            run.out.put(text.substr(text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1));
            run.out.put('\n');
            return Status::failure;
        }
        p.flush();
    }
    p.buf += "\n]}\n";
    p.flush();
    return Status::ok;
}

} // namespace vorn
