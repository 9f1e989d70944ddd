#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tolvik {

// A team or member record could not be read: a required value is missing or
// a value has the wrong JSON type.
class TeamFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A date-time that keeps the zone of its text: one with "Z" or an offset is a
// UTC instant, one without is local time and is written back without a zone.
struct TeamTime
{
    Instant instant;
    bool zoneless = false;

    // Throws TeamFormatError when the text is not an ISO-8601 date-time.
    static TeamTime parse(const QString& text);
    static TeamTime utc(Instant instant) { return {instant, false}; }
    QString toIsoText() const;
    bool operator==(const TeamTime&) const = default;
};

// The strict readers the team records share.
namespace team_json {

QString requiredText(const Json& object, std::string_view key);
std::optional<QString> optionalText(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
TeamTime requiredTime(const Json& object, std::string_view key);
// Absent or null: empty; a list whose elements are all text: those; else fails.
QStringList strictTextList(const Json& object, std::string_view key);
Json textListJson(const QStringList& values);

} // namespace team_json

} // namespace tolvik
