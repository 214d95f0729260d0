#pragma once

#include <string>
#include <vector>

// The package tools the installer runs, each by its absolute path with an environment of its own
// making: nothing of the caller's environment reaches a program that runs as root.
namespace tovali::helper {

struct Outcome {
    bool started = false; // false: the program could not be started (why says so)
    int status = -1;      // the exit status; -1 when it ended by a signal
    std::string output;   // standard output, when it was kept (at most kOutputLimit bytes)
    std::string lastLine; // the last line the program wrote on standard error
    std::string why;      // why it could not be started

    bool succeeded() const { return started && status == 0; }
};

// Standard output beyond this is dropped; the answers read here are a line long.
inline constexpr size_t kOutputLimit = 64 * 1024;

// Runs the program with the arguments (argv[0] is the program's path) and waits for it to end.
// Its standard input is /dev/null; its standard output is kept when keepOutput is set and dropped
// otherwise; of its standard error only the last line is kept.
Outcome run(const std::vector<std::string>& argv, bool keepOutput);

// Where the installer finds a package tool ("apt-get", "dpkg-query", "dpkg-deb", "dpkg").
std::string tool(const std::string& name);

} // namespace tovali::helper
