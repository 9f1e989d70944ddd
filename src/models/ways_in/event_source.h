#pragma once

#include "core/chat/ways_in_rules.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// One inbound event source of a room (a webhook, a form, the GitHub route),
// as the server reports it and as the local snapshot keeps it. fromJson
// throws RecordFormatError on a text, number or list of the wrong type; flags
// never fail and a "settings" that is not an object reads as empty.
struct EventSource
{
    QString id;
    QString slug;
    QString displayName;
    QString roomId;
    std::optional<QString> teamId;
    std::optional<QString> defaultEventName;
    bool accepting = false;
    qint64 tokenVersion = 0;
    QString url;
    Json settings = Json::object();
    bool hasSigningSecret = false;
    std::optional<QString> formUrl;
    std::optional<QString> createdBy;
    bool canManage = true; // only the JSON value false takes it away

    static EventSource fromJson(const Json& json);
    // Exactly the fourteen keys fromJson reads.
    Json toJson() const;

    // The settings' "form" read as a form; none when absent or malformed.
    std::optional<SourceFormSettings> form() const;
    // Settings hold a "form" that is not null, even a malformed one.
    bool hasForm() const;
    bool notify() const;
    EventSource withSettings(Json nextSettings) const;

    bool operator==(const EventSource& other) const;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    EventSource();
    EventSource(const EventSource&);
    EventSource(EventSource&&) noexcept;
    EventSource& operator=(const EventSource&);
    EventSource& operator=(EventSource&&) noexcept;
    ~EventSource();
};

SourceKind sourceKind(const EventSource& source);

// The answer to a token rotation. The hook URL carries the secret: it is
// shown once and kept only in memory, never in the snapshot or a log.
struct SourceToken
{
    EventSource source;
    QString hookUrl;

    static SourceToken fromJson(const Json& json);
};

} // namespace tolvik
