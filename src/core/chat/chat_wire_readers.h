#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tolvik {

// A chat record could not be read: a mandatory value is missing, has the wrong
// type or is not a valid time. Optional values never raise it.
class ChatFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The tolerant readers every chat record uses on backend JSON and cache maps.
// None of them modifies its input; all answer "none" on a wrong type.

// The first of `keys` whose value is non-empty text; other types are skipped,
// never converted.
std::optional<QString> readString(const Json& map, std::initializer_list<std::string_view> keys);
// "actor_id", else "user_id", else "id".
std::optional<QString> readActorId(const Json& map);
// A finite number truncated towards zero; text ("12"), booleans and null give none.
std::optional<qint64> readInt(const Json& map, std::string_view key);

// The value only when it has exactly the requested JSON type: an integer 1
// under a boolean key reads as none.
template<typename T>
std::optional<T> readField(const Json& map, std::string_view key);
template<>
std::optional<bool> readField<bool>(const Json& map, std::string_view key);
template<>
std::optional<QString> readField<QString>(const Json& map, std::string_view key);
template<>
std::optional<qint64> readField<qint64>(const Json& map, std::string_view key);

// Text is decoded as JSON first; an array gives its text elements in order.
std::optional<QStringList> readStrings(const Json& value);
// Text is decoded as JSON first; an array gives its object elements (copies) in order.
std::optional<std::vector<Json>> readMaps(const Json& value);
// "call_duration" as whole seconds.
std::optional<std::chrono::seconds> readSeconds(const Json& map);
// The JSON that the text holds, or none when it is malformed.
std::optional<Json> tryJsonDecode(const QString& text);
// Non-empty text, else none.
std::optional<QString> textOrNull(const Json& value);

bool isAgentActor(const std::optional<QString>& actorKind);
// The later instant; with one missing the other; on a tie the first.
std::optional<Instant> laterOf(const std::optional<Instant>& first, const std::optional<Instant>& second);
// One of the video container extensions (compared lower-cased).
bool isVideoExtension(const QString& extension);

// The first object among "sender", "actor", "sender_actor", copied.
std::optional<Json> actorSnapshot(const Json& map);
// The same object in place, or null; valid while `map` is.
const Json* findActorSnapshot(const Json& map);
std::optional<QString> readActorField(const Json& map, std::initializer_list<std::string_view> keys);
std::optional<QString> readIdentityField(const Json& map, std::initializer_list<std::string_view> snapshotKeys,
                                         std::initializer_list<std::string_view> topLevelKeys);
// The actor kind ("agent", ...); an outside identity ("external") has none.
std::optional<QString> readActorKind(const Json& map);
// An agent whose "is_default" is exactly false.
bool readPurposeBuiltSeat(const Json& map);

// Server time rule: a time without "Z"/"z" or a +hh:mm / -hhmm offset gets "Z"
// appended, so it reads as UTC and never as local time.
QString withTimeZone(const QString& text);
// Optional instant: lenient parse of non-empty text under the key, none otherwise.
std::optional<Instant> readServerUtc(const Json& map, std::string_view key);
// Mandatory instant: throws ChatFormatError on text that is not ISO-8601.
Instant parseServerUtc(const QString& text);

// True for the boolean true or the number 1 (cache rows store flags as 1/0).
bool isTrueOrOne(const Json& map, std::string_view key);

} // namespace tolvik
