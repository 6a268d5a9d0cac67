#pragma once

#include <cstddef>

namespace tamble::host {

/// One file of the interface bundle as packed into the binary: zlib-compressed bytes and
/// the size they expand to.
struct EmbeddedFile {
    const char* path;
    const unsigned char* compressed;
    std::size_t compressedSize;
    std::size_t size;
};

/// The packed interface bundle, generated at build time from the built web interface.
struct EmbeddedFiles {
    const EmbeddedFile* files;
    std::size_t count;
};

/// The bundle linked into this binary.
EmbeddedFiles embeddedBundle();

} // namespace tamble::host
