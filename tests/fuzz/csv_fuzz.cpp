// module: vault
// Reads any bytes as a sheet's CSV and as a registry or sidecar: nothing may crash, a grid the
// writer wrote must read back as itself, and a registry that reads must write and read the same.
#include "core/vault/csv.hpp"
#include "core/vault/media_registry.hpp"
#include "core/vault/registry.hpp"
#include "core/vault/sheet.hpp"
#include "core/vault/sidecar.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "csv_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamble::vault;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const CsvGrid grid = parseCsv(text);
    check(!grid.empty() && !grid.front().empty(), "a parsed grid holds at least one cell");
    const std::string written = writeCsv(grid);
    const CsvGrid again = parseCsv(written);
    check(writeCsv(again) == written, "written CSV reads back to the same text");

    const RegistryText registry = readRegistry(text);
    check(registry.object.has_value() != registry.held.has_value(), "a registry is read or held, never both");
    if (registry.object) {
        const std::string once = writeRegistry(*registry.object);
        const RegistryText reread = readRegistry(once);
        check(reread.object.has_value(), "a written registry reads");
        check(writeRegistry(*reread.object) == once, "a registry rewrites to the same text");
        for (const auto& [path, entry] : readMediaEntries(
                 registryContent(*registry.object, Registry::Media).value_or(tamble::base::Json()))) {
            check(vaultPathOfMediaKey(mediaKey(path)) == path, "a media path survives its key");
        }
        (void)readDrawingSidecar(*registry.object);
        (void)sheetFromSources(std::string(text), registry.object);
    }
    return 0;
}
