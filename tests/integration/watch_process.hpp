#pragma once

#include "core/base/json.hpp"

#include <optional>
#include <string>
#include <sys/types.h>

namespace tamble::integration {

/// One running `tamble-cli vault watch`, fed operations on its standard input; its log goes to
/// `logPath`.
class WatchProcess {
  public:
    WatchProcess(const std::string& root, const std::string& data, const std::string& logPath);
    ~WatchProcess();
    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;

    /// Sends one operation and waits for its answer; nothing when none came.
    std::optional<base::Json> call(const base::Json& operation);
    /// Ends it at once, as a crash or a power cut would.
    void kill();
    /// Ends the input and waits for the program to write what is pending and stop; answers its
    /// exit status.
    int finish();

  private:
    void closePipes();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

} // namespace tamble::integration
