#!/usr/bin/env python3
"""check_messages.py SOURCE_DIR: every message text that the programs print
stands in the manual page of the program that prints it.

The texts are the string literals of the sources under src/ that hold a word:
each piece of a message (the parts between the numbers and names filled in)
must appear, as printed, in the text of the page, the page's markup taken off
(fonts, quotes, escapes) and its white space run together. The messages that
a call fail(...) makes, or statements X.put(...); in a row up to a line end,
must appear whole, a short placeholder (PATH, N) for each value. vorn's folders
(driver, extract, rebuild, core) go to doc/vorn.1.in, vorn-mesh's (mesh) to
doc/vorn-mesh.1.in; the folders both programs use (workfile, platform) go to
both. A few sources and texts print no message: NOT_MESSAGES names them, each
with the reason.

check_messages.py --self-test  checks the reading of literals and pages.
"""
import re
import sys
from pathlib import Path

PAGES = {
    "driver": ["vorn"], "extract": ["vorn"], "rebuild": ["vorn"], "core": ["vorn"],
    "mesh": ["vorn-mesh"], "workfile": ["vorn", "vorn-mesh"], "platform": ["vorn", "vorn-mesh"],
}

# Files whose literals are not console text, and why.
NOT_MESSAGE_FILES = {
    "mesh/page/page.cpp": "the page's HTML",
    "mesh/page/view.cpp": "the page of view: HTML and the page's data",
    "mesh/page/page_script.cpp.in": "the page's script",
    "extract/dump.cpp": "the dump's layout (doc/format.md)",
    "extract/discover.cpp": "the block lines' layout (doc/format.md)",
    "extract/stream/records.h": "the dump's names of the records (doc/format.md)",
    "extract/export.cpp": "the work files' and the slot lines' layout, but for its messages (below)",
    "extract/polygon.cpp": "the decoded lists' layout, but for its messages (below)",
    "mesh/page/diff.cpp": "the comparison's page, but for its console lines (below)",
}
# The console texts in those files: a new message there goes into this list
# too (and into the manual page).
MESSAGES_IN_THEM = {
    "extract/export.cpp": ["tmp vertex files create error!", "tmp edges files create error!"],
    "extract/polygon.cpp": ["Wrong vp parsing, larger than", "Wrong vp parsing, minus value"],
    "mesh/page/diff.cpp": ["only", ": not compared", "in the old file", "in the new file", "in the shape file", "after vorn b", "moved as a whole by", "same positions,", "line reordered",
                      "lines reordered", ", largest move", ": every vertex moved", "no vertex block in either file"],
}
# Texts elsewhere that are never printed, and why.
NOT_MESSAGES = {
    "_.TXT": "the tail of a work file's name",
    ".vorn-XXXXXX": "the temporary name's pattern",
    "avx2": "a processor feature's name", "ssse3": "a processor feature's name",
    "0123456789abcdef": "hexadecimal digits", "0123456789ABCDEF": "hexadecimal digits",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789": "the letters of a temporary name",
    "/dev/null": "a path the process opens",
    "NUL": "Windows' null device",
    "\\\\?\\UNC": "the prefix of a long path on a Windows share",
    "xyz": "the axes' letters, one at a time",
    "a Sink call between room() and commit()": "a fault of the program's own, caught in debug builds",
    "commit() without room()": "a fault of the program's own, caught in debug builds",
    "a SinkRoom left without close()": "a fault of the program's own, caught in debug builds",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/": "the base64 digits",
    "VORN_TEST_KILL_AT": "a hook of the tests, an environment variable",
    "VORN_TEST_PAUSE": "a hook of the tests, an environment variable",
    "VORN_TEST_LOCK_WAIT_MS": "a hook of the tests, an environment variable",
    "VORN_TEST_FAIL_WRITE": "a hook of the tests, an environment variable",
    "vorn work set 1": "the first line of a work set's record",
    ".vorn-commit": "a file of a work set's write", ".vorn-image0": "a file of a work set's write",
    "vorn changed files 1": "the first line of a record of changed files",
    "place": "a line of a record of changed files", "stage": "a line of a record of changed files",
    ".vorn-s": "the name of a changed file's copy", "0123456789abcdefghijklmnopqrstuvwxyz": "the digits of a copy's name",
    "# vorn-mesh: the vertex blocks of": "the OBJ file's first line",
    "o block_": "an OBJ object line",
}

WORD = re.compile(r"[A-Za-z]{2,}")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def tokens(text):
    """(line, kind, value, start) of each token of C++ source text: "str" for a
    string literal (its value, escapes resolved), "char" for a character
    literal (as written), "name" for a name or number, "punct" for any other
    character; comments, preprocessor lines and raw strings are passed over."""
    out, i, line, n = [], 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif c == "#" and text[text.rfind("\n", 0, i) + 1:i].strip() == "":
            # A preprocessor line (#include "..."), continued lines and all.
            while i < n and text[i] != "\n":
                i += 2 if text.startswith("\\\n", i) else 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and text.startswith('R"', i):
            open_ = text.index("(", i)
            delim = ")" + text[i + 2:open_] + '"'
            end = text.find(delim, open_)
            end = n if end < 0 else end + len(delim)
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            out.append((line, "char", text[i + 1:j], i))
            i = j + 1
        elif c == '"':
            j, value = i + 1, []
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    e = text[j + 1]
                    if e == "x":
                        m = re.match(r"[0-9A-Fa-f]+", text[j + 2:])
                        value.append(chr(int(m.group(0), 16)))
                        j += 2 + len(m.group(0))
                        continue
                    value.append(ESCAPES.get(e, e))
                    j += 2
                else:
                    value.append(text[j])
                    j += 1
            out.append((line, "str", "".join(value), i))
            i = j + 1
        elif c.isalnum() or c == "_":
            # A name or number, whole, so that the R of a name is not a raw string.
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append((line, "name", text[i:j], i))
            i = j
        else:
            out.append((line, "punct", c, i))
            i += 1
    return out


def literals(text):
    """(line, text) of each string literal of C++ source text that may be
    printed: not a function's target, nor a compile-time check's text;
    adjacent literals stay apart."""
    out = []
    for line, kind, value, i in tokens(text):
        if kind != "str":
            continue
        statement = max(text.rfind(";", 0, i), text.rfind("{", 0, i), text.rfind("}", 0, i)) + 1
        check = text.rfind("static_assert", statement, i)
        inside_check = check >= 0 and text.count("(", check, i) > text.count(")", check, i)
        if not re.search(r"target\(\s*$", text[max(0, i - 20):i]) and not inside_check:
            out.append((line, value))
    return out


def failures(text):
    """(line, parts) of each call fail(...) of C++ source text, the message
    it makes: each part a literal's text, or None where a value is filled in
    (a name, a number, an expression). Only the arguments and the pieces of an
    argument joined with + at its top are seen; a literal inside parentheses,
    such as one of a choice, is a value here."""
    ts = tokens(text)
    out = []
    for k in range(len(ts) - 1):
        if not (ts[k][1] == "name" and ts[k][2] == "fail" and ts[k + 1][2] == "("):
            continue
        if k > 0 and (ts[k - 1][2] in (".", ">", ":") or ts[k - 1][1] == "name"):
            continue  # a member, or a declaration
        depth, parts, piece = 0, [], []
        for t in ts[k + 2:]:
            if t[1] == "punct" and t[2] in "([{":
                depth += 1
            elif t[1] == "punct" and t[2] in ")]}":
                if depth == 0:
                    break
                depth -= 1
            if depth == 0 and t[1] == "punct" and t[2] in ",+":
                parts.append(piece)
                piece = []
                continue
            piece.append(t)
        parts.append(piece)
        joined = []
        for piece in parts:
            if piece and all(t[1] == "str" for t in piece):
                joined.append("".join(t[2] for t in piece))
            elif piece and (piece[0][2] == "std" and any(t[2] == "string" for t in piece[:4])
                            and len(piece) == 6 and piece[4][1] == "str"):
                joined.append(piece[4][2])  # std::string("...")
            elif not joined or joined[-1] is not None:
                joined.append(None)
        out.append((ts[k][0], joined))
    return out


def put_runs(text):
    """(line, parts) of each message that statements in a row of the form
    X.put(...); or X.num(...); print, up to a line end: as failures() gives
    them. Any other statement between them ends the run."""
    ts = tokens(text)
    out, parts, start, k = [], [], None, 0

    def close():
        nonlocal parts, start
        if parts:
            out.append((start, parts))
        parts, start = [], None

    while k < len(ts):
        t = ts[k]
        is_call = (t[1] == "name" and t[2] in ("put", "num") and k > 0 and ts[k - 1][2] == "."
                   and k + 1 < len(ts) and ts[k + 1][2] == "(")
        if not is_call:
            if t[2] not in (".", ";") and not (t[1] == "name" and k + 1 < len(ts) and ts[k + 1][2] in (".", ">")) \
                    and not (t[2] == "-" and k + 1 < len(ts) and ts[k + 1][2] == ">"):
                close()
            k += 1
            continue
        depth, j, arg = 0, k + 2, []
        while j < len(ts) and not (depth == 0 and ts[j][2] == ")"):
            depth += ts[j][2] in "([{"
            depth -= ts[j][2] in ")]}"
            arg.append(ts[j])
            j += 1
        if start is None:
            start = t[0]
        if len(arg) == 1 and arg[0][1] == "str":
            pieces_ = arg[0][2].split("\n")
            parts.append(pieces_[0])
            if len(pieces_) > 1:
                close()
        elif len(arg) == 1 and arg[0][1] == "char" and arg[0][2] == "\\n":
            close()
        elif not parts or parts[-1] is not None:
            parts.append(None)
        k = j + 1
    close()
    return out


def pattern(parts):
    """The regular expression a page's text matches when it shows the message
    of these parts, a short placeholder standing for each value."""
    words = [re.sub(r"\s+", " ", p) if p is not None else None for p in parts]
    while words and words[0] is None:
        words.pop(0)
    while words and words[-1] is None:
        words.pop()
    out = []
    for w in words:
        out.append(r".{1,40}?" if w is None else re.escape(w.strip("\n")))
    return "".join(out)


def page_text(source):
    """The words of a manual page source, as a reader sees them, white space
    run together: the macros' fonts and quotes taken off, escapes resolved."""
    words = []
    for raw in source.split("\n"):
        if raw.startswith(('.\\"', "'\\\"")):
            continue
        line = raw
        joined = False
        if line.startswith("."):
            name, _, rest = line[1:].partition(" ")
            # The alternating-font macros join their arguments without blanks.
            joined = name in ("BI", "IB", "BR", "RB", "IR", "RI")
            if name in ("B", "I", "SM", "SB") or joined or name in ("SH", "SS", "TP", "IP", "TQ"):
                line = rest
            else:
                continue  # .PP, .RS, .EX, .TH and the like: no text of their own
        args = re.findall(r'"((?:[^"]|"")*)"|(\S+)', line)
        parts = [(q if q or not u else u).replace('""', '"') for q, u in args]
        line = ("" if joined else " ").join(parts) if line.lstrip().startswith('"') or joined else line
        words.append(line)
    text = " ".join(words)
    text = text.replace("\\c ", "").replace("\\c", "")
    for escape, char in (("\\-", "-"), ("\\(dq", '"'), ("\\(aq", "'"), ("\\e", "\\"), ("\\&", ""),
                         ("\\(:U", "Ü"), ("\\ ", " "), ("\\|", ""), ("\\(em", "—"), ("\\(en", "–")):
        text = text.replace(escape, char)
    text = re.sub(r"\\f[BIRP]|\\f\(..|\\f\[[^]]*\]", "", text)
    return re.sub(r"\s+", " ", text)


def pieces(literal):
    """The parts of a literal a page must hold: its lines, white space run
    together, each with a word in it."""
    out = []
    for part in literal.split("\n"):
        part = re.sub(r"\s+", " ", part).strip()
        if WORD.search(part):
            out.append(part)
    return out


def missing(root):
    """(page, file:line, text) of each message text that its page lacks."""
    pages = {name: page_text((root / "doc" / f"{name}.1.in").read_text(encoding="utf-8"))
             for name in ("vorn", "vorn-mesh")}
    absent = []
    src = root / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".in") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        if folder not in PAGES:
            continue
        keep = MESSAGES_IN_THEM.get(rel)
        if rel in NOT_MESSAGE_FILES and keep is None:
            continue
        source = path.read_text(encoding="utf-8")
        if keep is None:
            for line, parts in failures(source) + put_runs(source):
                if sum(p is not None and bool(WORD.search(p)) for p in parts) < 2:
                    continue  # one text: checked as a piece below
                expression = pattern(parts)
                for page in PAGES[folder]:
                    if not re.search(expression, pages[page]):
                        shown = "".join("…" if p is None else p for p in parts).strip("…\n")
                        absent.append((page, f"src/{rel}:{line}", shown))
        for line, literal in literals(source):
            for piece in pieces(literal):
                if piece in NOT_MESSAGES:
                    continue
                if keep is not None and piece not in keep:
                    continue
                for page in PAGES[folder]:
                    if piece not in pages[page]:
                        absent.append((page, f"src/{rel}:{line}", piece))
    return absent


def self_test():
    src = ('#include "no.h"\n__attribute__((target("avx2")))\nstatic_assert(1,\n "no");\n// "not this"\nput("a \\"b\\"\\n"); char q = \'"\'; /* "nor" */ x = R"x(raw "no")x";\n'
           'fail(run, "one ", p, " two\\x41");  VAR"s"\n')
    got = literals(src)
    assert got == [(6, 'a "b"\n'), (7, "one "), (7, " twoA"), (7, "s")], got
    page = ('.TP\n.IB PATH " line " K ": not three whole numbers x,y,z: " TEXT "; nothing written"\n'
            '.B Work tmp dir\nof \\-10000..10000\n.BR "sh File, (" NAME ") open error !"\n.PP\n'
            '\\fBbold\\fR and \\(dqq\\(dq\\c\n.\\" a comment\n')
    text = page_text(page)
    for want in ("PATH line K: not three whole numbers x,y,z: TEXT; nothing written",
                 "Work tmp dir of -10000..10000", "sh File, (NAME) open error !", 'bold and "q"'):
        assert want in text, (want, text)
    assert "comment" not in text, text
    assert pieces("Usage: x   y\n  more  \n: \n") == ["Usage: x y", "more"]
    # A small tree: one message in its page, one in neither, one in the wrong
    # page, and texts of a file that prints none.
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        root = Path(d)
        (root / "doc").mkdir()
        (root / "doc" / "vorn.1.in").write_text(
            '.B "shape is gone"\nand \\-5 too\n.BI "block " J ": moved"\n.BI "open " PATH\nsays so, in more words than any placeholder holds.\n.B error!\n',
            encoding="utf-8")
        (root / "doc" / "vorn-mesh.1.in").write_text(".B shown here\n", encoding="utf-8")
        for folder in ("rebuild", "mesh/page"):
            (root / "src" / folder).mkdir(parents=True)
        (root / "src" / "rebuild" / "a.cpp").write_text(
            'fail(run, "shape is gone");\nfail(run, "never documented", x, "and -5 too");\n'
            'fail(run, "block " + std::to_string(j) + ": moved");\nfail(run, "open ", path, " error!");\n'
            'run.out.put("open ");\nrun.out.put(p);\nrun.out.put(" error!\\n");\n',
            encoding="utf-8")
        (root / "src" / "mesh" / "b.cpp").write_text('put("shape is gone");\nput("shown here");\n', encoding="utf-8")
        (root / "src" / "mesh" / "page" / "page.cpp").write_text('html += "<p>no message</p>";\n', encoding="utf-8")
        got = sorted(missing(root))
        assert got == [("vorn", "src/rebuild/a.cpp:2", "never documented"),
                       ("vorn", "src/rebuild/a.cpp:2", "never documented…and -5 too"),
                       ("vorn", "src/rebuild/a.cpp:4", "open … error!"),
                       ("vorn", "src/rebuild/a.cpp:5", "open … error!"),
                       ("vorn-mesh", "src/mesh/b.cpp:1", "shape is gone")], got
    print("the reading of literals and pages, and the check, hold")


def main():
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        return 0
    absent = missing(Path(sys.argv[1]))
    for page, where, piece in absent:
        print(f"{where}: \"{piece}\" is not in doc/{page}.1.in")
    if absent:
        print(f"{len(absent)} message texts are missing from the manual pages: add each, with its"
              " exit status and what to do, or name it in NOT_MESSAGES with the reason")
        return 1
    print("every message text is in its manual page")
    return 0


if __name__ == "__main__":
    sys.exit(main())
