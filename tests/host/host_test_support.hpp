#pragma once

#include <QCoreApplication>

namespace tamble::host::testing {

/// Makes the application object that timers, sockets and event loops need; it lives for the
/// whole test run.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "tamble_host_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
}

} // namespace tamble::host::testing
