#pragma once

#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

enum class EventCardTone { success, failure, neutral };

struct EventCardField
{
    QString key;
    QString label; // the key with "_" and "-" as spaces
    QString value;
    bool operator==(const EventCardField&) const = default;
};

// An outside event (deploy, CI run, ...) relayed into a room by the backend.
struct EventCardData
{
    QString name;
    QString source;
    QStringList refs;
    std::optional<QString> at;
    QList<EventCardField> fields; // at most six, in payload order
    bool truncated = false;
    QString title;
    EventCardTone tone = EventCardTone::neutral;

    // None for a message that is neither system nor from an agent.
    static std::optional<EventCardData> fromMessage(const ChatMessage& message);
    // Never throws.
    static std::optional<EventCardData> fromMetadata(const std::optional<Json>& metadata);

    // `at` in local time; none when missing or unparsable.
    std::optional<QDateTime> atTime() const;
};

enum class ReleaseVerdict { success, failure };
enum class ReleaseEnvironment { staging, production };

// The verdict of a release review on staging or production.
struct ReleaseReviewCardData
{
    ReleaseVerdict verdict = ReleaseVerdict::success;
    QString repo;
    QString sha; // at most 12 characters
    QString summary;
    QStringList evidence;
    std::optional<QString> gates;
    std::optional<QString> taskId;
    QString title;

    static std::optional<ReleaseReviewCardData> fromMessage(const ChatMessage& message);
    // Never throws.
    static std::optional<ReleaseReviewCardData> fromMetadata(const std::optional<Json>& metadata);
};

// At least 16 characters and no space.
bool looksLikeReleaseId(const QString& text);

// How a review's evidence value is drawn. Evidence comes from messages, so
// only an http or https address with a host is ever a link; the rest is text.
enum class ReviewEvidenceStyle { link, id, text };
ReviewEvidenceStyle reviewEvidenceStyle(const QString& value);

// What folding needs of one message.
struct ReleaseFoldMessage
{
    bool deleted = false;
    QString id;
    std::optional<Json> metadata;
    bool trusted = false;
};

ReleaseFoldMessage releaseFoldMessageOf(const ChatMessage& message);

// Which release-flow messages a release card already tells.
struct ReleaseFold
{
    QMap<QString, QStringList> folded; // card message id -> its messages, in message order
    QStringList unmatched;             // deploy events and reviews of no card, in message order

    QSet<QString> foldedIds() const;
};

// Messages in list order. The first card of a sha owns it; a later card of
// the same sha stays visible.
ReleaseFold foldReleaseCards(const QList<ReleaseFoldMessage>& messages);

} // namespace tolvik
