#include "models/release/release_flow_cards.h"

#include "core/chat/chat_wire_readers.h"
#include "core/text/inline_links.h"
#include "models/chat/messages/chat_message.h"
#include "models/release/release_card.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace tolvik {

namespace release_flow_parse {

bool isTrusted(const ChatMessage& message)
{
    return message.messageType == MessageType::system || isAgentActor(message.actorKind);
}

// Scalars as text; null, lists and maps give none.
std::optional<QString> scalarText(const Json& value)
{
    if (value.is_string())
        return value.get<QString>();
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number_unsigned())
        return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number)
            return QString::number(number, 'f', 0);
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

QString eventTitle(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[._-]+"));
    QString title = QString(name).replace(separators, QStringLiteral(" ")).trimmed();
    if (title.isEmpty())
        return name;
    title[0] = title[0].toUpper();
    return title;
}

EventCardTone eventTone(const QString& name)
{
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (last == QLatin1String("succeeded") || last == QLatin1String("success") || last == QLatin1String("passed")
        || last == QLatin1String("ok"))
        return EventCardTone::success;
    if (last == QLatin1String("failed") || last == QLatin1String("failure") || last == QLatin1String("error"))
        return EventCardTone::failure;
    return EventCardTone::neutral;
}

QString reviewTitle(ReleaseEnvironment environment, ReleaseVerdict verdict)
{
    if (environment == ReleaseEnvironment::staging) {
        return verdict == ReleaseVerdict::success ? QStringLiteral("Ready for production")
                                                  : QStringLiteral("Held — not going to production");
    }
    return verdict == ReleaseVerdict::success ? QStringLiteral("Production healthy")
                                              : QStringLiteral("Regression in production");
}

// The shas a release-flow message speaks of, deploy refs first.
QStringList foldShas(const std::optional<EventCardData>& event, const Json* review)
{
    static const QString commitPrefix = QStringLiteral("github_commit:");
    QStringList shas;
    if (event && event->source == QLatin1String("deploy")) {
        for (const QString& ref : event->refs) {
            if (ref.startsWith(commitPrefix))
                shas.append(ref.mid(commitPrefix.size()));
        }
    }
    if (review) {
        if (std::optional<QString> sha = JsonRead::text(*review, "sha"))
            shas.append(*sha);
    }
    return shas;
}

} // namespace release_flow_parse

std::optional<EventCardData> EventCardData::fromMessage(const ChatMessage& message)
{
    if (!release_flow_parse::isTrusted(message))
        return std::nullopt;
    return fromMetadata(message.metadata);
}

std::optional<EventCardData> EventCardData::fromMetadata(const std::optional<Json>& metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* coordination = JsonRead::object(*metadata, "coordination");
    if (!coordination || JsonRead::text(*coordination, "kind") != QStringLiteral("external_event"))
        return std::nullopt;
    const Json* event = JsonRead::object(*metadata, "event");
    const std::optional<QString> name = event ? JsonRead::text(*event, "name") : std::nullopt;
    if (!name || name->isEmpty())
        return std::nullopt;

    EventCardData out;
    out.name = *name;
    out.source = JsonRead::text(*event, "source").value_or(QString());
    out.refs = JsonRead::stringList(*event, "refs");
    out.at = JsonRead::text(*event, "at");
    if (out.at && out.at->isEmpty())
        out.at.reset();
    if (const Json* payload = JsonRead::object(*event, "payload")) {
        out.truncated = JsonRead::boolean(*payload, "truncated") == true;
        for (auto it = payload->begin(); !out.truncated && it != payload->end() && out.fields.size() < 6; ++it) {
            const std::optional<QString> value = release_flow_parse::scalarText(it.value());
            if (!value)
                continue;
            const QString key = qStringFromUtf8(it.key());
            QString label = key;
            label.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
            out.fields.append({key, label, *value});
        }
    }
    out.title = release_flow_parse::eventTitle(out.name);
    out.tone = release_flow_parse::eventTone(out.name);
    return out;
}

std::optional<QDateTime> EventCardData::atTime() const
{
    if (!at)
        return std::nullopt;
    const std::optional<Instant> instant = parseIsoLenient(*at, ZonelessAs::Local);
    if (!instant)
        return std::nullopt;
    return toLocalDateTime(*instant);
}

std::optional<ReleaseReviewCardData> ReleaseReviewCardData::fromMessage(const ChatMessage& message)
{
    if (!release_flow_parse::isTrusted(message))
        return std::nullopt;
    return fromMetadata(message.metadata);
}

std::optional<ReleaseReviewCardData> ReleaseReviewCardData::fromMetadata(const std::optional<Json>& metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* review = JsonRead::object(*metadata, "release_review");
    if (!review)
        return std::nullopt;

    const std::optional<QString> verdictText = JsonRead::text(*review, "verdict");
    ReleaseVerdict verdict = ReleaseVerdict::success;
    if (verdictText == QStringLiteral("failure"))
        verdict = ReleaseVerdict::failure;
    else if (verdictText != QStringLiteral("success"))
        return std::nullopt;

    ReleaseEnvironment environment = ReleaseEnvironment::staging;
    if (const Json* value = JsonRead::field(*review, "environment")) {
        const std::optional<QString> text = JsonRead::text(*value);
        if (text == QStringLiteral("production"))
            environment = ReleaseEnvironment::production;
        else if (text != QStringLiteral("staging"))
            return std::nullopt;
    }

    const std::optional<QString> sha = JsonRead::text(*review, "sha");
    const Json* evidence = JsonRead::field(*review, "evidence");
    if (!sha || sha->isEmpty() || !evidence || !evidence->is_array())
        return std::nullopt;

    static const QStringList gateValues{QStringLiteral("clear"), QStringLiteral("ungated"), QStringLiteral("held"),
                                        QStringLiteral("waiting")};
    ReleaseReviewCardData out;
    out.verdict = verdict;
    out.repo = JsonRead::text(*review, "repo").value_or(QString());
    out.sha = sha->left(12);
    out.summary = JsonRead::text(*review, "summary").value_or(QString());
    out.evidence = JsonRead::stringList(*evidence);
    const std::optional<QString> gates = JsonRead::text(*review, "gates");
    if (gates && gateValues.contains(*gates))
        out.gates = gates;
    out.taskId = JsonRead::text(*review, "task_id");
    if (out.taskId && out.taskId->isEmpty())
        out.taskId.reset();
    out.title = release_flow_parse::reviewTitle(environment, verdict);
    return out;
}

bool looksLikeReleaseId(const QString& text)
{
    return text.size() >= 16 && !text.contains(QLatin1Char(' '));
}

ReviewEvidenceStyle reviewEvidenceStyle(const QString& value)
{
    if (isHttpUrl(value))
        return ReviewEvidenceStyle::link;
    if (looksLikeReleaseId(value))
        return ReviewEvidenceStyle::id;
    return ReviewEvidenceStyle::text;
}

ReleaseFoldMessage releaseFoldMessageOf(const ChatMessage& message)
{
    return {message.isDeleted, message.id, message.metadata, release_flow_parse::isTrusted(message)};
}

QSet<QString> ReleaseFold::foldedIds() const
{
    QSet<QString> ids(unmatched.begin(), unmatched.end());
    for (const QStringList& list : folded)
        ids.unite(QSet<QString>(list.begin(), list.end()));
    return ids;
}

ReleaseFold foldReleaseCards(const QList<ReleaseFoldMessage>& messages)
{
    QHash<QString, QString> ownerOfSha;
    QSet<QString> owners;
    for (const ReleaseFoldMessage& message : messages) {
        if (!message.trusted || message.deleted)
            continue;
        const std::optional<ReleaseCardData> card = ReleaseCardData::fromMetadata(message.metadata);
        if (!card || ownerOfSha.contains(card->sha))
            continue;
        owners.insert(message.id);
        for (const QString& sha : QStringList{card->sha, card->latestSha} + card->candidates) {
            if (!sha.isEmpty() && !ownerOfSha.contains(sha))
                ownerOfSha.insert(sha, message.id);
        }
    }

    ReleaseFold fold;
    for (const ReleaseFoldMessage& message : messages) {
        if (!message.trusted || message.deleted || owners.contains(message.id))
            continue;
        const std::optional<EventCardData> event = EventCardData::fromMetadata(message.metadata);
        const Json* review = message.metadata ? JsonRead::object(*message.metadata, "release_review") : nullptr;
        std::optional<QString> owner;
        for (const QString& sha : release_flow_parse::foldShas(event, review)) {
            if (ownerOfSha.contains(sha)) {
                owner = ownerOfSha.value(sha);
                break;
            }
        }
        if (owner) {
            fold.folded[*owner].append(message.id);
            continue;
        }
        const bool deployEvent = event && event->source == QLatin1String("deploy");
        const bool reviewWithSha = review && JsonRead::text(*review, "sha");
        if (deployEvent || reviewWithSha)
            fold.unmatched.append(message.id);
    }
    return fold;
}

} // namespace tolvik
