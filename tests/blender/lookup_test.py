"""The add-on's lookup of vorn and vorn-mesh, without Blender (tools.py needs none).

  python3 tests/blender/lookup_test.py

The places in order, worked out with Windows' path rules (ntpath: drive letters, UNC
shares, ';' between PATH entries, '.exe') and with POSIX's: the add-on's own folder,
then the preferences' folder, then the PATH's absolute folders, never a relative or
empty entry (the current folder). Then on this system with files: the first place that
holds the program wins, and only a program in the add-on's own folder gets its
executable bit back.
"""
import ntpath
import os
import posixpath
import stat
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "blender", "vorn_io"))
import tools  # noqa: E402

failures = []
checked = 0


def check(what, got, want):
    global checked
    checked += 1
    if got != want:
        failures.append(what)
        print(f"  FAIL {what}:\n    got  {got!r}\n    want {want!r}")


OWN = r"C:\Users\Modder\AppData\Roaming\Blender Foundation\Blender\4.3\extensions\user_default\vorn_io"
check("Windows: own folder, preferences, the PATH's absolute folders",
      tools.candidates("vorn", r"D:\mods\tools", r"C:\Windows\system32;.;;tools\bin;C:relative;\\nas\share\bin;D:\bin" "\\",
                       OWN, ntpath, ".exe", ";"),
      [OWN + r"\vorn.exe", r"D:\mods\tools\vorn.exe", r"C:\Windows\system32\vorn.exe", r"\\nas\share\bin\vorn.exe",
       r"D:\bin\vorn.exe"])
check("Windows: no folder set, no PATH", tools.candidates("vorn-mesh", "", "", OWN, ntpath, ".exe", ";"),
      [OWN + r"\vorn-mesh.exe"])
check("Windows: a folder with a trailing separator and spaces",
      tools.candidates("vorn", "C:\\Program Files\\vorn\\", "", OWN, ntpath, ".exe", ";"),
      [OWN + r"\vorn.exe", r"C:\Program Files\vorn\vorn.exe"])
check("POSIX", tools.candidates("vorn", "/opt/vorn", "/usr/local/bin::bin:.:/usr/bin", "/home/m/addons/vorn_io",
                                posixpath, "", ":"),
      ["/home/m/addons/vorn_io/vorn", "/opt/vorn/vorn", "/usr/local/bin/vorn", "/usr/bin/vorn"])

if os.name != "nt":
    with tempfile.TemporaryDirectory(prefix="vorn-lookup-") as scratch:
        own, preferred, on_path = (os.path.join(scratch, d) for d in ("own", "preferred", "path"))
        for d in (own, preferred, on_path):
            os.makedirs(d)

        def program(folder, mode):
            path = os.path.join(folder, "vorn")
            with open(path, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(path, mode)
            return path

        tools._HERE = own
        os.environ["PATH"] = on_path
        check("the PATH's alone", tools.find_tool("vorn", preferred) if program(on_path, 0o755) else None,
              os.path.join(on_path, "vorn"))
        program(preferred, 0o755)
        check("the preferences' before the PATH", tools.find_tool("vorn", preferred), os.path.join(preferred, "vorn"))
        os.chmod(os.path.join(preferred, "vorn"), 0o644)
        check("the preferences' without its executable bit: passed over, left so",
              (tools.find_tool("vorn", preferred), stat.S_IMODE(os.stat(os.path.join(preferred, "vorn")).st_mode)),
              (os.path.join(on_path, "vorn"), 0o644))
        mine = program(own, 0o640)
        check("the add-on's own first, its bit set where read is allowed",
              (tools.find_tool("vorn", preferred), stat.S_IMODE(os.stat(mine).st_mode)), (mine, 0o750))
        os.remove(mine)
        os.symlink(os.path.join(preferred, "vorn"), mine)
        check("a link in the add-on's folder is not made executable",
              (tools.find_tool("vorn", preferred), stat.S_IMODE(os.stat(os.path.join(preferred, "vorn")).st_mode)),
              (os.path.join(on_path, "vorn"), 0o644))
        os.remove(mine)
        os.environ["PATH"] = "relative"
        os.chdir(on_path)
        try:
            tools.find_tool("vorn", "")
            check("nowhere", "found", "ToolError")
        except tools.ToolError as e:
            check("nowhere: the message", str(e),
                  f"vorn not found (the add-on's folder {own} and the PATH were searched): set the folder of vorn "
                  "and vorn-mesh in the add-on's preferences")
        os.chdir(HERE)

if not failures:
    print("the add-on looks for its tools in its own folder, the preferences' and the PATH, in that order")
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
