#pragma once

#include "core/model/store.hpp"
#include "core/vault/vault_scan.hpp"

#include <set>
#include <string>

namespace tamble::integration {

/// The plain text of a body: its text nodes in order, one line per top-level block, empty blocks
/// left out; the same words whether the body came from the editor or from a file.
std::string bodyText(const std::optional<model::Body>& body);

/// A vault's notes and entries as lines of text, one per record, sorted by id: what a test
/// compares between the live model and a fresh read of the folder.
std::string pictureOfModel(const model::Store& store, const std::string& vaultId);
std::string pictureOfScan(const vault::ScanResult& scan);

/// Every token (`w-<side>-<n>`) that some file under the folder holds, the trash included.
std::set<std::string> tokensUnder(const std::string& folder);

/// The tokens of one side in a text, in order.
std::vector<std::string> tokensIn(const std::string& text, char side);

} // namespace tamble::integration
