#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

// Parses a request body; nullopt for text that is not JSON.
std::optional<Json> parseJson(const QByteArray& bytes);
QByteArray dumpJson(const Json& value);

// Reads a string member; empty when missing or not a string.
QString jsonString(const Json& object, const char* key);
bool hasString(const Json& object, const char* key);

std::string toStd(const QString& text);
QString fromStd(const std::string& text);

// Wire time: UTC ISO-8601 with microseconds and "Z".
QString isoFromMicros(qint64 micros);
// Reads ISO-8601 text (fractions, Z or offsets); nullopt when unreadable.
std::optional<qint64> microsFromIso(const QString& text);

// Random, URL-safe identifiers and secrets.
QString newUuid();
QByteArray randomBytes(int count);
QString randomToken(int bytes);

} // namespace tolvik::devbackend
