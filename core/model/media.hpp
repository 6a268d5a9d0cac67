#pragma once

#include "core/base/json.hpp"
#include "core/base/result.hpp"
#include "core/model/property_values.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// What a file card holds.
enum class MediaKind { Image, Drawing, Pdf, Sheet, File };
inline constexpr std::array<std::string_view, 5> kMediaKindNames = {"image", "drawing", "pdf", "sheet",
                                                                    "file"};

/// A file card: a picture, drawing, PDF, sheet or other file, wherever it is placed.
struct Media {
    std::string id;
    std::string ownerId;
    MediaKind kind = MediaKind::File;
    std::string name;
    /// Where the bytes are stored; a bucket beginning "local:" names a vault.
    std::string storageBucket;
    std::string storageKey;
    /// The kind's own record (a drawing's strokes, a thumbnail key, markup links), as JSON.
    std::optional<base::Json> data;
    std::optional<std::string> mime;
    std::optional<double> sizeBytes;
    /// The collection holding the card; an inner nothing stores null (in no collection).
    std::optional<std::optional<std::string>> collectionId;
    std::optional<long long> version;
    /// True while `data` has not been fetched; such a card refuses saves of `data`.
    std::optional<bool> dataSlim;
    std::optional<PropertyValues> properties;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::optional<double>> bookmarkedAt;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    /// The card from JSON; fails without an id or a known kind.
    static base::Result<Media> fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const Media&, const Media&) = default;
};

} // namespace tamble::model
