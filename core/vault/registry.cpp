/*
 * Turns the registry files of `.tamble/` into JSON objects and back, and decides when one may be
 * written. Reading checks that the file is there, loads its text and accepts it only as an object
 * whose version is 1; a file that is there but fails this comes back with a hold reason. The
 * caller hands that reason to `writeRegistryFile`, which then refuses, so the hold lasts only as
 * long as the caller carries it. Wrapping and unwrapping content share one table of file names and
 * keys. Nothing here keeps state between calls.
 */
#include "core/vault/registry.hpp"

#include "core/base/content_hash.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

namespace {

// Both the number written and the only one accepted on reading. Raising it would make files
// already holding 1 read as `InvalidContent`, since a lower number does not count as newer.
constexpr int kRegistryVersion = 1;

struct RegistryNames {
    std::string_view fileName;
    std::string_view contentKey;
};

// The rows stand in the order of the `Registry` enumerators, because the lookups below use the
// enumerator as an index: `Registry::Views` is 5 and so finds `views.json`. Reordering one side
// alone would send a registry's content to another registry's file.
constexpr std::array<RegistryNames, 8> kNames = {{
    {"tags.json", "tags"},
    {"properties.json", "properties"},
    {"templates.json", "templates"},
    {"collections.json", "collections"},
    {"media.json", "media"},
    {"views.json", "views"},
    {"index.json", "notes"},
    {"vault.json", ""},
}};

bool isNotDownloaded(const platform::FsError& error) {
    return error.name == "NotDownloadedError";
}

} // namespace

std::string_view registryFileName(Registry registry) {
    return kNames[static_cast<std::size_t>(registry)].fileName;
}

std::string_view registryContentKey(Registry registry) {
    return kNames[static_cast<std::size_t>(registry)].contentKey;
}

// Relative to the vault's root, so callers join the root themselves. The registry writer also uses
// this string as its ledger key; a change of form would make recorded hashes unfindable.
std::string registryPath(Registry registry) {
    return std::string(kMetadataFolder) + "/" + std::string(registryFileName(registry));
}

std::string_view holdReasonText(HoldReason reason) {
    switch (reason) {
    case HoldReason::NotDownloaded:
        return "not downloaded";
    case HoldReason::Unreadable:
        return "unreadable";
    case HoldReason::InvalidContent:
        return "not valid JSON";
    case HoldReason::NewerVersion:
        return "written by a newer version";
    }
    return "unreadable";
}

RegistryText readRegistry(std::string_view text) {
    // The last argument turns parse exceptions off: malformed text comes back as a discarded
    // value, which becomes a hold instead of an error thrown at the caller.
    base::Json parsed = base::Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return {std::nullopt, HoldReason::InvalidContent};
    }
    const auto found = parsed.find("version");
    if (found == parsed.end() || !found->is_number()) {
        return {std::nullopt, HoldReason::InvalidContent};
    }
    // Only the number 1 is ours (1.0 is the same number to the page); 1.5 or 2 come from a build
    // that knows more than this one.
    const double version = found->get<double>();
    // A version below 1, such as 0 or 0.5, is no sign of a newer program and is held as invalid
    // content.
    if (version != kRegistryVersion) {
        return {std::nullopt,
                version > kRegistryVersion ? HoldReason::NewerVersion : HoldReason::InvalidContent};
    }
    return {std::move(parsed), std::nullopt};
}

// `writeRegistries` compares this text with the file's text as a whole, so a change to the
// indentation or the final line break makes files with unchanged content count as different.
std::string writeRegistry(const base::Json& object) {
    base::Json out = base::Json::object();
    out["version"] = kRegistryVersion;
    if (object.is_object()) {
        for (const auto& [key, value] : object.items()) {
            // The object's own version is passed over so that the constant set above stands.
            if (key != "version") {
                out[key] = value;
            }
        }
    }
    // Text that is not UTF-8 is replaced rather than thrown on, so one bad name never blocks a write.
    return out.dump(2, ' ', false, base::Json::error_handler_t::replace) + "\n";
}

base::Json registryEnvelope(Registry registry, base::Json content) {
    base::Json out = base::Json::object();
    out["version"] = kRegistryVersion;
    const std::string key(registryContentKey(registry));
    if (!key.empty()) {
        // With a key, content of whatever JSON type goes under it. Without one, the members are
        // copied to the top level beside the version, and content that is not an object adds
        // nothing.
        out[key] = std::move(content);
    } else if (content.is_object()) {
        for (auto& [name, value] : content.items()) {
            if (name != "version") {
                out[name] = value;
            }
        }
    }
    return out;
}

std::optional<base::Json> registryContent(const base::Json& object, Registry registry) {
    const std::string key(registryContentKey(registry));
    if (!object.is_object()) {
        return std::nullopt;
    }
    // For `vault.json` the whole object is the content, its version included.
    if (key.empty()) {
        return object;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    // A key holding JSON null still counts as present, so callers check the type of what they get.
    return *found;
}

RegistryFile readRegistryFile(platform::FileSystem& fs, std::string_view root, Registry registry) {
    const std::string folder = absolutePath(root, kMetadataFolder);
    const std::string path = absolutePath(root, registryPath(registry));
    RegistryFile out;
    const auto present = fs.exists(path);
    // Only a definite no counts as missing. When the existence check itself fails, the read below
    // is tried and its failure becomes a hold, so a file that cannot be reached is not taken for
    // one that was never there.
    if (present.ok() && !present.value()) {
        // With neither file nor placeholder the result stays at its defaults: not existing and not
        // held, which leaves the registry free to be created.
        const auto placeholder = fs.exists(absolutePath(folder, placeholderName(registryFileName(registry))));
        if (placeholder.ok() && placeholder.value()) {
            out.existed = true;
            out.held = HoldReason::NotDownloaded;
        }
        return out;
    }
    out.existed = true;
    auto text = fs.readText(path);
    if (!text.ok()) {
        out.held = isNotDownloaded(text.error()) ? HoldReason::NotDownloaded : HoldReason::Unreadable;
        out.error = text.error().message;
        return out;
    }
    // Set before the text is judged, so a file held for its content or version has a hash too. A
    // hash alone does not mean that `object` is set.
    out.textHash = base::contentHash(std::string_view(text.value()));
    RegistryText read = readRegistry(text.value());
    out.object = std::move(read.object);
    out.held = read.held;
    return out;
}

bool shouldWriteRegistry(Registry registry, bool contentEmpty, bool fileExisted, bool isHome) {
    switch (registry) {
    case Registry::Templates:
    case Registry::Views:
        // Emptied content is still written when a file exists; otherwise removing the last
        // template or view would leave the old one on disk.
        return !contentEmpty || fileExisted;
    case Registry::Collections:
        return isHome;
    default:
        return true;
    }
}

platform::FsResult<platform::Done> writeRegistryFile(platform::FileSystem& fs, std::string_view root,
                                                     Registry registry, const base::Json& object,
                                                     std::optional<HoldReason> held) {
    const std::string path = absolutePath(root, registryPath(registry));
    // Checked before the file system is touched, so a refusal creates neither folder nor file.
    if (held) {
        return platform::FsError{"",
                                 std::string(registryFileName(registry)) + " is held (" +
                                     std::string(holdReasonText(*held)) + ") — not written over",
                                 path};
    }
    auto made = fs.mkdir(absolutePath(root, kMetadataFolder));
    if (!made.ok()) {
        return made.error();
    }
    return fs.writeText(path, writeRegistry(object));
}

std::string nestedRegistryLogLine(std::string_view vaultName, std::string_view folder) {
    return "[local] " + std::string(vaultName) + ": " + std::string(folder) +
           "/.tamble/ is not read \u2014 tamble reads only " + std::string(vaultName) +
           "/.tamble/; declare properties there";
}

NestedRegistryNotice nestedRegistryNotice(std::string_view vaultName,
                                          const std::vector<std::string>& folders) {
    NestedRegistryNotice notice;
    const std::string first = folders.empty() ? std::string() : folders.front();
    if (folders.size() <= 1) {
        notice.title = "A subfolder\u2019s .tamble/ isn\u2019t read";
    } else {
        // For the folders `a` and `b` the title reads "2 subfolders’ .tamble/ (a/, …)". The
        // description names the first folder alone, however many there are.
        notice.title = std::to_string(folders.size()) + " subfolders\u2019 .tamble/ (" + first + "/, \u2026)";
    }
    notice.description = "tamble reads only " + std::string(vaultName) + "/.tamble/. Move what " + first +
                         "/.tamble/ declares there, then delete it.";
    return notice;
}

} // namespace tamble::vault
