#pragma once

#include "core/model/body.hpp"
#include "core/model/media.hpp"
#include "core/model/placement.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/vault_scan.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// What decides which files of `assets/` are still in use.
struct SweepReferences {
    /// Every note and entry body of the vault.
    std::vector<const model::Body*> bodies;
    /// The vault's local media (their storage keys are vault paths).
    const std::vector<model::Media>& media;
    const std::vector<model::Placement>& placements;
};

/// The vault paths (NFC) a sweep keeps: relative picture sources of any body; and the paths of
/// media that a body names by id, that are drawings, bookmarked, in a collection or tagged, that a
/// drawing places, or that a drawing marks up.
std::set<std::string> referencedVaultPaths(const SweepReferences& references);

/// The bodies of every note (at any depth, period bodies and notes filed under days included) and
/// every entry a scan read.
std::vector<const model::Body*> scannedBodies(const ScanResult& scan);

/// What a sweep moved.
struct SweepResult {
    int assets = 0;
    int sidecars = 0;
    /// One line per file that could not be moved.
    std::vector<std::string> failures;
};

/// Moves every file directly in `assets/` (not hidden, not a temporary file of a write in
/// progress) whose vault path is not referenced into `.trash/assets/`, and every sidecar in
/// `.tamble/media/` named neither by a media's vault path nor by its id into
/// `.trash/tamble-media/`.
SweepResult sweepUnused(const platform::Shell& shell, std::string_view root,
                        const std::set<std::string>& referenced, const std::vector<SidecarOwner>& media);

/// Reads the whole vault (a scan, which writes missing ids as an open does) to learn what it uses,
/// then sweeps what nothing uses.
SweepResult sweepVault(const platform::Shell& shell, const std::string& root);

/// What the person is told after a sweep.
std::string sweepMessage(const SweepResult& sweep);

} // namespace tamble::vault
