#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tolvik {

// A shared record could not be read: a value has the wrong JSON type or a
// required one is missing.
class RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The reading rules of the shared records (connectors, marketplace, computers,
// imports, entities). Each rule is its own function because the records keep
// them apart: a number is printed by one, refused by another. The throwing
// readers throw RecordFormatError; the container may be any value (a
// non-object has no keys).
namespace record_json {

// Throws unless the value is an object.
const Json& requireObject(const Json& value);

// The value's text; a number or flag becomes its printed text; absent or null: "".
QString textForm(const Json& object, std::string_view key);
// A text, or none when absent or null; any other type throws.
std::optional<QString> optionalText(const Json& object, std::string_view key);
// A text; absent or null gives `fallback`; any other type throws.
QString textOr(const Json& object, std::string_view key, const QString& fallback);
// A text; absent, null or any other type throws.
QString requiredText(const Json& object, std::string_view key);
// True only for the JSON literal true.
bool trueOnly(const Json& object, std::string_view key);
// A flag; absent or null gives `fallback`; any other type throws.
bool flagOr(const Json& object, std::string_view key, bool fallback);
// A number truncated toward zero; absent or null gives none; any other type throws.
std::optional<qint64> optionalWholeNumber(const Json& object, std::string_view key);
// As optionalWholeNumber, absent or null giving 0.
qint64 wholeNumber(const Json& object, std::string_view key);
// Any JSON number as a decimal; absent or null gives none; any other type throws.
std::optional<double> optionalDecimal(const Json& object, std::string_view key);
// As optionalDecimal, absent or null giving `fallback`.
double decimalOr(const Json& object, std::string_view key, double fallback);
// Absent or null: none; a list: the list; anything else throws.
const Json* optionalList(const Json& object, std::string_view key);

// The same readers naming the record in the error.
[[noreturn]] void throwWrongKind(const char* record, std::string_view key);
QString requiredText(const Json& json, std::string_view key, const char* record);
std::optional<QString> optionalText(const Json& json, std::string_view key, const char* record);

// JSON for an optional text: the text or null.
Json textOrNull(const std::optional<QString>& value);
Json textList(const QStringList& values);

} // namespace record_json

} // namespace tolvik
