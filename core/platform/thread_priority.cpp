#include "core/platform/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tamble::platform {

void lowerThisThreadPriority() {
    // On Linux a nice value belongs to the thread named by its id, not to the whole process.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    const int kBackgroundNice = 10;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (now < kBackgroundNice) {
        setpriority(PRIO_PROCESS, thread, kBackgroundNice);
    }
}

} // namespace tamble::platform
