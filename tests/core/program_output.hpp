#pragma once

// The checks against programs nobody here wrote run one through the shell and read what it prints.

#include <cstdio>
#include <string>

namespace tamble::programs {

struct ProgramOutput {
    std::string text;
    /// The shell's exit status: 0 when the program succeeded, -1 when it could not be started.
    int status = -1;
};

/// Runs the command and gathers all it writes to standard output.
inline ProgramOutput runProgram(const std::string& command) {
    ProgramOutput output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[65536];
    for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.text.append(buffer, read);
    }
    output.status = pclose(pipe);
    return output;
}

} // namespace tamble::programs
