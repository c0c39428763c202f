#!/usr/bin/env python3
"""The command blocks of the documents, as scripts for .ci/docs.sh.

docs_blocks.py OUT DOC...  reads the documents in the order given and writes:
  OUT/NN.sh    the blocks of document NN to run in the clone, one bash script
               (so a `cd` in one block holds for the next, as for a reader);
               each block's output goes to OUT/NN-K.out, and is then shown;
  OUT/pkg.sh   the blocks marked to run with the packages, in order;
  OUT/pkg.bat  the `bat` blocks (Windows' cmd), in order, with CR LF line ends,
               each command followed by a check of its exit status;
and prints one line per block: where it is and what is done with it.

A block is a fenced block (it may be indented, as inside a list item):
  ```sh    run with bash; `-j 8` becomes -j "$VORN_CI_JOBS"; a line that fails
           (also inside `a && b`) stops the document
  ```bat   run by cmd under Wine, in the unpacked Windows zip
  ```text  (or no name, or another language's name) shown, never run
The line before a block may mark it:
  <!-- not run: REASON -->      left out, with its reason
  <!-- run with the packages --> run after every document, in a folder that
                                  holds the packages the documents made
  <!-- output -->                 (before a text block) its lines must come,
                                  one after the other, in the output of the
                                  last block of the document run before it
docs_blocks.py --contains OUT EXPECTED  checks that.
A shell block under another name (bash, shell, console, ...) is an error, so
that no command a reader would copy is left out unnoticed; so is a mark that
is not followed by a sh or bat block.
"""
import re
import sys
from pathlib import Path

FENCE = re.compile(r"^(\s*)```\s*([A-Za-z0-9_+-]*)\s*$")
NOT_RUN = re.compile(r"^\s*<!--\s*not run:\s*(\S.*?)\s*-->\s*$")
WITH_PACKAGES = re.compile(r"^\s*<!--\s*run with the packages\s*-->\s*$")
OUTPUT = re.compile(r"^\s*<!--\s*output\s*-->\s*$")
ANY_MARK = re.compile(r"^\s*<!--\s*(not run|run|output)\b")
SHELL_NAMES = {"bash", "shell", "console", "zsh", "cmd", "batch", "powershell", "ps1"}
JOBS = re.compile(r"(?<![\w-])-j 8(?![\w])")


def blocks(path):
    """(line, language, mark, reason, text) for each fenced block of path."""
    lines = path.read_text(encoding="utf-8").split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, language, start = m.group(1), m.group(2), i
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^\s*```\s*$", lines[i]):
            line = lines[i]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            i += 1
        if i == len(lines):
            sys.exit(f"{path}:{start + 1}: the block is never closed")
        i += 1
        before = start - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        mark, reason = None, None
        if before >= 0 and ANY_MARK.match(lines[before]):
            if (n := NOT_RUN.match(lines[before])):
                mark, reason = "not run", n.group(1)
            elif WITH_PACKAGES.match(lines[before]):
                mark = "with the packages"
            elif OUTPUT.match(lines[before]):
                mark = "output"
            else:
                sys.exit(f"{path}:{before + 1}: a mark reads <!-- not run: REASON -->, "
                         "<!-- run with the packages --> or <!-- output -->")
        yield start + 1, language, mark, reason, "\n".join(body)


def with_checks(text):
    """The sh block with its lines' exit status checked. bash -e does not stop
    at a failure inside `a && b`, so after each line that is a whole command
    a check follows; a block of continued lines or here-documents is checked
    at its end."""
    lines = text.split("\n")
    check = 'docs_status=$?; [ "$docs_status" = 0 ] || exit "$docs_status"'
    if any(line.rstrip().endswith(("\\", "|", "&&", "||")) or "<<" in line for line in lines):
        return f"{text}\n{check}"
    return "\n".join(f"{line}\n{check}" if line.strip() and not line.lstrip().startswith("#") else line
                     for line in lines)


def contains(output, expected):
    """The lines of expected, one after the other, somewhere in output."""
    have = Path(output).read_text(encoding="utf-8", errors="replace").split("\n")
    want = Path(expected).read_text(encoding="utf-8").split("\n")
    if any(have[i:i + len(want)] == want for i in range(len(have) - len(want) + 1)):
        return 0
    print(f"the output ({output}) lacks these lines, one after the other:")
    print("\n".join("    " + line for line in want))
    return 1


def main():
    if sys.argv[1] == "--contains":
        sys.exit(contains(sys.argv[2], sys.argv[3]))
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    packages_sh, packages_bat = [], []
    for number, name in enumerate(sys.argv[2:], 1):
        script, last = [], None
        for line, language, mark, reason, text in blocks(Path(name)):
            where = f"{name}:{line}"
            if language.lower() in SHELL_NAMES:
                sys.exit(f"{where}: a shell block is named sh (bat for Windows' cmd), not {language}")
            if mark == "output":
                if language != "text" or last is None:
                    sys.exit(f"{where}: an output is a text block after a block that runs in the clone")
                expected = out / f"{last}.expect"
                expected.write_text(text, encoding="utf-8")
                script.append(f'python3 "$DOCS_CHECK" --contains "$DOCS_OUT/{last}.out" "$DOCS_OUT/{last}.expect"\n')
                print(f"  checked  {where}: the output of the block before")
                continue
            if language not in ("sh", "bat"):
                if mark:
                    sys.exit(f"{where}: the mark is for a sh or bat block, this one is {language or 'unnamed'}")
                continue
            if mark == "not run":
                print(f"  not run  {where}: {reason}")
                continue
            if language == "sh":
                text = with_checks(JOBS.sub('-j "$VORN_CI_JOBS"', text))
            step = f"printf '  run      %-32s from %4d s\\n' {where!r} \"$SECONDS\" >&3\necho '== {where}'\n"
            if mark is None and language == "sh":
                # Its output kept apart too, for a text block marked as its output.
                last = f"{number:02d}-{len(script) + 1:02d}"
                step += f'{{\n{text}\n}} >"$DOCS_OUT/{last}.out" 2>&1\ncat "$DOCS_OUT/{last}.out"\n'
            else:
                step += f"{text}\n"
            if language == "bat":
                # Each command is followed by a check of its status, as bash's -e does.
                checked = "".join(f"{command}\r\nif errorlevel 1 exit /b 1\r\n"
                                  for command in text.split("\n") if command.strip())
                packages_bat.append(f"echo == {where}\r\n{checked}")
                print(f"  queued   {where} (bat: under Wine, in the unpacked zip)")
            elif mark == "with the packages":
                packages_sh.append(step)
                print(f"  queued   {where} (with the packages)")
            else:
                script.append(step)
        if script:
            (out / f"{number:02d}.sh").write_text("set -euo pipefail\n" + "\n".join(script))
    if packages_sh:
        (out / "pkg.sh").write_text("set -euo pipefail\n" + "\n".join(packages_sh))
    if packages_bat:
        (out / "pkg.bat").write_bytes(("@echo off\r\n" + "".join(packages_bat)).encode("utf-8"))


if __name__ == "__main__":
    main()
