#pragma once

namespace tamble::platform {

/// Lets the calling thread give way to the rest of the machine: work that only checks what the
/// window already shows (a vault read at start) runs behind the window's own start. Lowering is
/// for good; call it on threads made for such work. Does nothing where it is not allowed.
void lowerThisThreadPriority();

} // namespace tamble::platform
