#include "core/model/recurrence.hpp"

#include "core/model/record_fields.hpp"

namespace tamble::model {

using base::Json;

namespace {

constexpr auto describeRecurrence = [](auto& rule, auto& fields) {
    fields.required("freq", rule.freq, kRecurrenceFreqNames);
    fields.required("startDate", rule.startDate);
    fields.field("days", rule.days);
    fields.field("monthDays", rule.monthDays);
    fields.nonEmpty("until", rule.until);
    fields.nonEmpty("timeStart", rule.timeStart);
    fields.nonEmpty("timeEnd", rule.timeEnd);
    fields.field("isTask", rule.isTask);
};

} // namespace

base::Result<Recurrence> Recurrence::fromJson(const Json& json) {
    return readRecord<Recurrence>(json, "recurrence", describeRecurrence);
}

Json Recurrence::toJson() const {
    return writeRecord(*this, describeRecurrence);
}

} // namespace tamble::model
