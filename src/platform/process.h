// How both programs start: the process state every run relies on, set in one
// place, and the arguments as UTF-8 text.
#pragma once
#include <string>
#include <vector>

namespace vorn {

// The entry point's name and argument type: on Windows the wide-character
// entry point, so the arguments arrive as typed, whatever the code page.
#ifdef _WIN32
using ArgChar = wchar_t;
#define VORN_MAIN wmain
#else
using ArgChar = char;
#define VORN_MAIN main
#endif

// Before anything is opened:
// - descriptors 0, 1 and 2, when closed, are opened on the null device, so no
//   file the run makes can take the place of standard output;
// - SIGPIPE and SIGXFSZ are ignored: a console that goes away and a write
//   past the file-size limit are failed writes, not the end of the process
//   in the middle of a file;
// - on Windows, standard output is binary ("\n" stays "\n").
// Returns the arguments after the program's name as UTF-8 text.
std::vector<std::string> startProcess(int argc, ArgChar** argv);

// A program's whole run: the process started, the console (`run.out`) on
// standard output with its staging area allocated before the run, so
// printing never needs memory, then main(run, arguments) on a fresh `Run`
// and the console flushed. main's status is the process's.
template <typename Run, typename Main>
int runProgram(int argc, ArgChar** argv, Main main) {
    std::vector<std::string> args = startProcess(argc, argv);
    Run run;
    run.out.fd = 1;
    run.out.flush();
    auto status = main(run, args);
    run.out.flush();
    return static_cast<int>(status);
}

// Whether standard output was closed when the process started (and now
// leads to the null device): a command whose result is its standard output
// has then written nothing.
bool standardOutputWasClosed();

} // namespace vorn
