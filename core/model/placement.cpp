/*
 * Turns placements into JSON and back through a single field list, so reading and writing use the
 * same keys and enum names.
 */
#include "core/model/placement.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

// Both parameters are generic because one list serves a record being filled and, from toJson, a
// const one being written.
constexpr auto describePlacement = [](auto& placement, auto& fields) {
    fields.required("id", placement.id);
    fields.required("mediaId", placement.mediaId);
    fields.required("containerType", placement.containerType, kContainerTypeNames);
    fields.required("containerId", placement.containerId);
    fields.field("containerUserId", placement.containerUserId);
    fields.required("kind", placement.kind, kPlacementKindNames);
    fields.field("geometry", placement.geometry);
    fields.field("sortOrder", placement.sortOrder);
};

} // namespace

base::Result<Placement> Placement::fromJson(const Json& json) {
    return readRecord<Placement>(json, "placement", describePlacement);
}

Json Placement::toJson() const {
    return writeRecord(*this, describePlacement);
}

} // namespace tamble::model
