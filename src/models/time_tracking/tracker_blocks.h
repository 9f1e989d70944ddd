#pragma once

#include "models/time_tracking/time_entry.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvik {

class JsonPull;
class JsonWriter;

// The tracker engine's own records: what it tracks, the blocks it uploads
// and the recent steps it sends as context. Readers never throw: a mistyped
// field reads as absent, so one bad value in a stored file cannot stop the
// tracker from starting.

// The first n UTF-16 code units of a text, or the text when it is shorter.
QString trackerCap(const QString& text, qsizetype n);

// An instant as the block files hold it: ISO-8601 text (zone-less reads as local).
std::optional<Instant> readTrackerInstant(const Json& value);
// The same of a string's UTF-8 bytes.
std::optional<Instant> readTrackerInstantUtf8(std::string_view utf8);

enum class TrackerResourceKind { Window, Site, Agent };

QString trackerResourceKindName(TrackerResourceKind kind);
std::optional<TrackerResourceKind> trackerResourceKindOf(const QString& name);

// A window of an app, a site in a browser or a coding-agent run.
struct TrackerResource
{
    TrackerResourceKind kind = TrackerResourceKind::Window;
    QString appId;
    QString appName;
    QString context;
    std::optional<QString> label;
    std::optional<QString> title;
    std::optional<QString> folder;
    std::optional<QString> branch;
    std::optional<QString> sessionId;

    // "kind|appId|context"; the identity everywhere in the tracker.
    QString key() const;
    // The steady title and the branch; equal states are the same work.
    QString state() const;
    QString display() const;
    static QString steadyTitle(const QString& title);

    static std::optional<TrackerResource> fromJson(const Json& json);
    Json toJson() const;
    // `role` is "primary", "secondary" or "shared".
    Json toWire(const std::optional<QString>& role = std::nullopt) const;
    TrackerResource refreshedBy(const TrackerResource& newer) const;
    static TrackerResource ofKey(const QString& key, const QString& appName, const std::optional<QString>& label);

    bool operator==(const TrackerResource&) const = default;
};

using TrackerSpan = std::pair<Instant, Instant>;

struct TrackerAppSpans
{
    QString appId;
    QString name;
    std::vector<TrackerSpan> spans;

    qint64 seconds() const;
    static std::optional<TrackerAppSpans> fromJson(const Json& json);
    // The value at `in` (consumed whatever it is): the one reader of this form.
    static std::optional<TrackerAppSpans> read(JsonPull& in);
    Json toJson() const;
    // toJson's text, written straight out.
    void writeJson(JsonWriter& out) const;
    bool operator==(const TrackerAppSpans&) const = default;
};

// One block of tracked time as it is uploaded and queued.
struct TrackerBlock
{
    QString clientId;
    QString source = QStringLiteral("activity"); // or "agent"
    Instant startedAt;
    std::optional<Instant> endedAt; // none while open
    Instant lastActiveAt;
    std::optional<QString> taskId;
    bool notWork = false;
    std::vector<TrackerAppSpans> apps;
    std::optional<QString> reason;
    std::vector<TrackerSuggestion> suggestions;
    std::optional<QString> resumedFromClientId;
    std::optional<QString> activity;
    std::optional<QString> terminal;

    // The reasons the server understands; a block with another sends no "match".
    static bool isMatchReason(const QString& reason);

    static std::optional<TrackerBlock> fromJson(const Json& json);
    // The value at `in` (consumed whatever it is): the one reader of this form, fromJson included.
    static std::optional<TrackerBlock> read(JsonPull& in);
    Json toJson() const;
    // toJson's text, written straight out: a queue file holds thousands of blocks.
    void writeJson(JsonWriter& out) const;

    struct Changes
    {
        std::optional<QString> clientId;
        std::optional<Instant> startedAt;
        std::optional<Instant> endedAt;
        std::optional<Instant> lastActiveAt;
        std::optional<QString> taskId;
        bool clearTask = false;
        std::optional<bool> notWork;
        std::optional<std::vector<TrackerAppSpans>> apps;
        std::optional<QString> reason;
        std::optional<std::vector<TrackerSuggestion>> suggestions;
        std::optional<QString> resumedFromClientId;
        bool clearResumedFrom = false;
    };
    // Source, activity and terminal are always kept.
    TrackerBlock copyWith(const Changes& changes) const;

    bool operator==(const TrackerBlock&) const = default;
};

// One foreground step, sent as recent context of match and draft requests.
struct TrackerStep
{
    QString app;
    QString appId;
    Instant startedAt;
    Instant endedAt; // equal to the start while open
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<QString> branch;
    bool agent = false;

    qint64 seconds() const;
    TrackerStep endingAt(Instant end) const;
    Json toJson() const;
    static QString _cap(const QString& text, qsizetype n) { return trackerCap(text, n); }

    bool operator==(const TrackerStep&) const = default;
};

} // namespace tolvik
