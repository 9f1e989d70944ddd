#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace tolvik::stage_json {

// The lenient reads every stage record shares: a wrong type is the default, never a failure.
QString text(const Json& object, std::string_view key);
std::optional<QString> textOrNone(const Json& object, std::string_view key);
// True only for the JSON boolean true.
bool flag(const Json& object, std::string_view key);
QStringList texts(const Json& object, std::string_view key);
std::optional<Instant> time(const Json& object, std::string_view key);

Json textJson(const QString& value);
Json textOrNull(const std::optional<QString>& value);
Json timeOrNull(const std::optional<Instant>& value);
Json textsJson(const QStringList& values);

// "next_cursor" of a page: none when absent or null; RecordFormatError for any other non-text.
std::optional<QString> pageCursor(const Json& object);

} // namespace tolvik::stage_json
