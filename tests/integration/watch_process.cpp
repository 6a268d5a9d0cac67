/*
 * Runs the command line program as a child process and talks to it over two pipes, one line of
 * JSON out and one line back per call. A process ends through kill or finish, which both reap the
 * child and reset the members.
 */
#include "tests/integration/watch_process.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamble::integration {

WatchProcess::WatchProcess(const std::string& root, const std::string& data, const std::string& logPath) {
    int input[2];
    int output[2];
    // On failure pid_ stays -1, so the destructor has nothing to kill.
    if (::pipe(input) != 0 || ::pipe(output) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(log, STDERR_FILENO);
        ::close(input[1]);
        ::close(output[0]);
        ::execl(TAMBLE_CLI_PATH, TAMBLE_CLI_PATH, "vault", "watch", root.c_str(), "--data", data.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    in_ = input[1];
    out_ = output[0];
}

WatchProcess::~WatchProcess() {
    if (pid_ > 0) {
        kill();
    }
}

std::optional<base::Json> WatchProcess::call(const base::Json& operation) {
    // Compact dump escapes newlines inside strings, so the one added here ends the message.
    const std::string line = operation.dump() + "\n";
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return std::nullopt;
    }
    std::string answer;
    while (true) {
        pollfd ready{out_, POLLIN, 0};
        // The 20 seconds apply to each byte awaited, not to the whole answer.
        if (::poll(&ready, 1, 20'000) <= 0) {
            return std::nullopt;
        }
        char c = 0;
        if (::read(out_, &c, 1) != 1) {
            return std::nullopt;
        }
        if (c == '\n') {
            break;
        }
        answer += c;
    }
    // With exceptions off, malformed JSON comes back as a discarded value, not as nullopt.
    return base::Json::parse(answer, nullptr, false);
}

void WatchProcess::kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    closePipes();
    pid_ = -1;
}

int WatchProcess::finish() {
    ::close(in_);
    // Marks the descriptor closed so closePipes skips it; the input must close before the wait,
    // since its end tells the child to stop.
    in_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    closePipes();
    pid_ = -1;
    // Death by a signal gives -1; a failed exec gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WatchProcess::closePipes() {
    for (int* fd : {&in_, &out_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

} // namespace tamble::integration
