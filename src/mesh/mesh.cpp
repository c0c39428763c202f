#include "mesh/mesh.h"

#include <algorithm>
#include <array>
#include <functional>
#include <new>

#include "mesh/base/message.h"
#include "mesh/json/apply.h"
#include "mesh/page/diff.h"
#include "mesh/json/json.h"
#include "mesh/obj/obj.h"
#include "mesh/obj/vex.h"
#include "mesh/page/view.h"
#include "mesh/work/work.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "version.h"
#include "workfile/name.h"
#include "workfile/session.h"
#include "workfile/shown.h"

namespace vorn {

namespace {

constexpr std::string_view kUsage =
    "Usage: vorn-mesh view <*.sh>             write <*.sh>.html, the blocks drawn\n"
    "       vorn-mesh obj <*.sh>              write <*.sh>.obj, the blocks as Wavefront OBJ\n"
    "       vorn-mesh vex [--transformed] <*.sh> <file.obj>\n"
    "                                         put the OBJ's coordinates into the VEX files;\n"
    "                                         --transformed: the OBJ is rotated or scaled on purpose\n"
    "       vorn-mesh diff <old.sh> <new.sh>  write <new.sh>.diff.html, what moved between them\n"
    "       vorn-mesh diff <*.sh>             write <*.sh>.diff.html, what vorn b <*.sh> would change\n"
    "       vorn-mesh json [--compact | --fingerprints | --extract] <*.sh>\n"
    "                                         print the blocks as JSON, for scripts;\n"
    "                                         --compact: the lists packed, for the add-on;\n"
    "                                         --fingerprints: the fingerprints alone;\n"
    "                                         --extract: run vorn e <*.sh> first, print --compact\n"
    "       vorn-mesh apply [--fingerprints] <*.sh> <edits.json>\n"
    "                                         put the edited vertices into the VEX files and the\n"
    "                                         shape file; --fingerprints: then print json --fingerprints\n"
    "                                         with the vertices written\n"
    "       vorn-mesh -h | --help | --version print this text, or the version\n"
    "The work directory is the one vorn e <*.sh> wrote.\n";

// The commands, how many files each takes, and the options it takes (one
// of them at most).
struct CommandForm {
    std::string_view name;
    std::size_t fewest, most;
    std::array<std::string_view, 3> options;
};
constexpr CommandForm kCommands[] = {
    {"view", 1, 1, {}},
    {"obj", 1, 1, {}},
    {"vex", 2, 2, {"--transformed"}},
    {"diff", 1, 2, {}},
    {"json", 1, 1, {"--compact", "--fingerprints", "--extract"}},
    {"apply", 2, 2, {"--fingerprints"}},
};

struct Command {
    std::string name;
    std::vector<std::string> args;  // the files, in order
    std::string option;             // the option given, or ""
};

enum class Parse { ok, help, version, usage, unknownCommand, unknownOption };

// -h or --help before any "--".
bool asksForHelp(const std::vector<std::string>& given) {
    for (const std::string& a : given)
        if (a == "--") break;
        else if (a == "-h" || a == "--help") return true;
    return false;
}

const CommandForm* formOf(std::string_view name) {
    for (const CommandForm& f : kCommands)
        if (f.name == name) return &f;
    return nullptr;
}

// An option of the command's form, into c.option (one at most).
Parse takeOption(const CommandForm& form, const std::string& a, Command& c, std::string& bad) {
    if (std::find(form.options.begin(), form.options.end(), a) == form.options.end()) {
        bad = a;
        return Parse::unknownOption;
    }
    if (!c.option.empty()) return Parse::usage;  // two options, or one twice
    c.option = a;
    return Parse::ok;
}

// The command line: a command, then its files and options in any order; -h or
// --help anywhere asks for the usage; "--" ends the options, so that a file
// name may start with "--". `bad` is the unknown command or option.
Parse parseCommand(const std::vector<std::string>& given, Command& c, std::string& bad) {
    if (asksForHelp(given)) return Parse::help;
    if (given.empty() || given[0].empty()) return Parse::usage;
    if (given[0] == "--version") return given.size() == 1 ? Parse::version : Parse::usage;
    const CommandForm* form = formOf(given[0]);
    if (form == nullptr) {
        bad = given[0];
        return Parse::unknownCommand;
    }
    c.name = given[0];
    bool options = true;
    for (std::size_t i = 1; i < given.size(); ++i) {
        const std::string& a = given[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (Parse p = takeOption(*form, a, c, bad); p != Parse::ok) return p;
        } else {
            if (a.empty()) return Parse::usage;
            c.args.push_back(a);
        }
    }
    return c.args.size() < form->fewest || c.args.size() > form->most ? Parse::usage : Parse::ok;
}

// Outputs go beside the shape file, never into the work directory, where the
// rebuild would take them for vertex files. Each is a new file renamed into
// place: a link of that name is replaced, never what it names. The text is
// handed to `put` in pieces by make(put), which prints its own message when
// it fails; nothing is left of the file then.
Status writeOutput(MeshRun& run, const std::string& extension,
                   const std::function<bool(const std::function<bool(std::string_view)>&)>& make) {
    std::filesystem::path path = outputPath(run, extension);
    std::string name = shownName(textOf(path));
    Directory dir;
    NewFile file;
    bool begun = openDirectory(path.parent_path(), dir) && beginNewFile(dir, path.filename(), file);
    bool written = begun;
    auto put = [&](std::string_view text) { return written = written && putNewFile(file, text); };
    if (begun && !make(put) && written) return Status::failure;
    if (!written || !finishNewFile(file)) return fail(run, name, ": cannot be written");
    run.out.put("wrote " + name + '\n');
    return Status::ok;
}

// For a text already complete in memory. The callback can fail only through put, so the other
// overload prints the message.
Status writeOutput(MeshRun& run, const std::string& extension, std::string_view text) {
    return writeOutput(run, extension, [&](const auto& put) { return put(text); });
}

Status meshView(MeshRun& run) {
    WorkSet set;
    std::string page;
    // The whole page is built before an output file is begun, so a failure here leaves an earlier
    // page untouched.
    if (!listWorkSet(run, set) || !viewPage(run, set, page)) return Status::failure;
    return writeOutput(run, "html", page);
}

Status meshObj(MeshRun& run) {
    WorkSet set;
    if (!listWorkSet(run, set)) return Status::failure;
    std::vector<std::int64_t> leftOut;
    // leftOut is indexed by block and read only after objText has succeeded. With counts 0, 2, 1
    // the notice says 3 faces and lists "block 1: 2, block 2: 1". Faces left out do not make the
    // command fail.
    return writeOutput(run, "obj", [&](const auto& put) {
        if (!objText(run, set, shapeBaseName(run.shFileName), leftOut, put)) return false;
        std::int64_t total = 0;
        for (std::int64_t n : leftOut) total += n;
        if (total == 0) return true;
        run.out.put("notice: ");
        run.out.num(total);
        run.out.put(total == 1 ? " face left out" : " faces left out");
        run.out.put(" for naming vertices outside its block (");
        bool first = true;
        for (std::size_t j = 0; j < leftOut.size(); ++j) {
            if (leftOut[j] == 0) continue;
            if (!first) run.out.put(", ");
            first = false;
            run.out.put("block ");
            run.out.num(static_cast<std::int64_t>(j));
            run.out.put(": ");
            run.out.num(leftOut[j]);
        }
        run.out.put(")\n");
        return true;
    });
}

// A command whose result is its standard output (json) fails when the
// document did not reach it whole: a full disk, a closed or broken pipe. The
// message goes to standard error, the one place left to say it.
Status documentWritten(MeshRun& run, Status status) {
    if (status != Status::ok) return status;
    run.out.flush();
    if (!run.out.failed && !standardOutputWasClosed()) return Status::ok;
    Sink error;
    error.fd = 2;
    error.put("vorn-mesh: standard output: the JSON document could not be written whole\n");
    error.flush();
    return Status::failure;
}

} // namespace

// The extension is given without its leading dot and may contain one, as in "diff.html".
std::filesystem::path outputPath(const MeshRun& run, const std::string& extension) {
    return pathOf(run.shFileName).parent_path() / pathOf(shapeBaseName(run.shFileName) + "." + extension);
}

namespace {

// A command line that names no command to run: the help, the version, or
// the usage after what was wrong with it.
Status notRun(MeshRun& run, Parse parsed, std::string_view bad) {
    if (parsed == Parse::help) {
        run.out.put(kUsage);
        return Status::ok;
    }
    if (parsed == Parse::version) {
        run.out.put("vorn-mesh " + std::string(kVornVersion) + '\n');
        return Status::ok;
    }
    if (parsed == Parse::unknownCommand) run.out.put("unknown command ");
    if (parsed == Parse::unknownOption) run.out.put("unknown option ");
    if (parsed != Parse::usage) {
        run.out.put(shownName(bad));  // a control byte in it cannot reach the terminal
        run.out.put('\n');
    }
    run.out.put(kUsage);
    return Status::usage;
}

// json and its forms, each printing one document.
Status meshJsonAs(MeshRun& run, std::string_view option) {
    if (option == "--compact") return meshJsonCompact(run);
    if (option == "--extract") return meshJsonExtract(run);
    if (option == "--fingerprints") return meshJsonFingerprints(run);
    return meshJson(run);
}

// The command c, its arguments checked, its work set held where it has one.
Status runCommand(MeshRun& run, const Command& c) {
    const std::string& command = c.name;
    const std::vector<std::string>& args = c.args;
    if (command == "view") return meshView(run);
    if (command == "obj") return meshObj(run);
    if (command == "json") return documentWritten(run, meshJsonAs(run, c.option));
    if (command == "apply") {
        // The files' fingerprints as the apply left them, under the same lock.
        // The listed blocks' vertices as written too, for a reader that keeps a digest of them.
        std::vector<WrittenBlock> written;
        Status status = meshApply(run, args[1], c.option.empty() ? nullptr : &written);
        return status == Status::ok && !c.option.empty() ? documentWritten(run, meshJsonFingerprints(run, &written))
                                                         : status;
    }
    if (command == "diff") {
        std::string page;
        if (args.size() == 1) {
            if (!previewPage(run, args[0], page)) return Status::failure;
        } else {
            if (!diffPage(run, args[0], args[1], page)) return Status::failure;
            run.shFileName = args[1];  // the page goes beside the new file
        }
        return writeOutput(run, "diff.html", page);
    }
    return meshVex(run, args[1], !c.option.empty());
}

} // namespace

Status meshMain(MeshRun& run, const std::vector<std::string>& given) {
    Command c;
    std::string bad;
    Parse parsed = parseCommand(given, c, bad);
    if (parsed != Parse::ok) return notRun(run, parsed, bad);
    run.shFileName = c.args[0];
    // Every command but the comparison of two shape files reads the work set
    // of the one it is given: one run at a time on it.
    WorkSetLock lock;
    if (!(c.name == "diff" && c.args.size() == 2) && !openSession(run.out, run.shFileName, lock))
        return Status::failure;
    // A work set or an OBJ file too large for the memory there is: one
    // message. The memory goes to reading and checking, before anything is
    // written; a file is written whole or not at all, and apply writes its
    // files under a record that the next run finishes if this one stops
    // part-way, but vex writes its VEX files one by one, and those written
    // before memory ran out stay rewritten.
    try {
        return runCommand(run, c);
    } catch (const std::bad_alloc&) {
        run.out.put(run.shFileName);
        run.out.put(": not enough memory\n");
        return Status::failure;
    }
}

} // namespace vorn
