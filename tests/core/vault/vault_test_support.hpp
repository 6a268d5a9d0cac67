#pragma once

#include "core/platform/disk_file_system.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace tamble::vault::testing {

/// A vault folder in the system's temporary folder, removed with everything in it.
class TempVault {
  public:
    TempVault() {
        char pattern[] = "/tmp/tamble-vault-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~TempVault() { std::filesystem::remove_all(root_); }
    TempVault(const TempVault&) = delete;
    TempVault& operator=(const TempVault&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& vaultPath) const { return root_ + "/" + vaultPath; }

    void write(const std::string& vaultPath, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path(vaultPath)).parent_path());
        std::ofstream(path(vaultPath), std::ios::binary) << text;
    }
    std::string read(const std::string& vaultPath) const {
        std::ifstream in(path(vaultPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& vaultPath) const { return std::filesystem::exists(path(vaultPath)); }

  private:
    std::string root_;
};

/// A fixture vault of tests/fixtures/vaults copied into a temporary folder, since opening a vault
/// writes ids into its files.
class FixtureVault : public TempVault {
  public:
    explicit FixtureVault(const std::string& name) {
        std::filesystem::copy("fixtures/vaults/" + name, root(), std::filesystem::copy_options::recursive);
    }
};

/// The disk, except that reading the listed absolute paths fails as a damaged or locked file
/// does (tests run as any user, so permissions cannot be relied on to refuse a read).
class UnreadableFiles : public platform::DiskFileSystem {
  public:
    std::set<std::string> unreadable;

    platform::FsResult<std::string> readText(const std::string& path) override {
        if (unreadable.count(path) > 0) {
            return platform::FsError{"", "permission denied", path};
        }
        return DiskFileSystem::readText(path);
    }
};

} // namespace tamble::vault::testing
