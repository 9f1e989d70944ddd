#include "models/chat/transcript_rows.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/thread_reference.h"
#include "models/chat/message_runs.h"
#include "models/chat/pull_request_row.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

// Plans this long are walked in parts on the CPU pool, at most this many.
constexpr qsizetype kPlanRowsPerPart = 2000;
constexpr qsizetype kPlanMaxParts = 4;

QDate transcriptLocalDate(Instant time, const QTimeZone& zone)
{
    return toDateTime(time, zone).date();
}

// Local dates of times that mostly share a day: converting every time through the zone
// is the dearest step of a plan, so the bounds of the last day found are kept and reused
// while no zone transition falls inside them.
class TranscriptDayLookup
{
public:
    explicit TranscriptDayLookup(QTimeZone zone) : _zone(std::move(zone)) {}

    QDate dayOf(Instant time)
    {
        const qint64 at = time.millis();
        if (_known && at >= _startMs && at < _endMs)
            return _day;
        _day = transcriptLocalDate(time, _zone);
        const QDateTime start(_day, QTime(0, 0), _zone);
        const QDateTime end(_day.addDays(1), QTime(0, 0), _zone);
        _known = start.isValid() && end.isValid();
        if (_known) {
            _startMs = start.toMSecsSinceEpoch();
            _endMs = end.toMSecsSinceEpoch();
            _known = at >= _startMs && at < _endMs;
        }
        if (_known && _zone.hasTransitions()) {
            const QTimeZone::OffsetData next = _zone.nextTransition(start);
            _known = !next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() >= _endMs;
        }
        return _day;
    }

private:
    QTimeZone _zone;
    QDate _day;
    qint64 _startMs = 0;
    qint64 _endMs = 0;
    bool _known = false;
};

// System rows that carry a thread or a pull request draw as cards, not notice pills.
bool transcriptRowIsCard(const ChatMessage& message)
{
    const Json* metadata = message.metadata ? &*message.metadata : nullptr;
    return ThreadReference::fromMetadata(metadata).has_value() || pullRequestOf(message).has_value();
}

} // namespace

QString daySeparatorText(Instant time, const QDateTime& now)
{
    const QTimeZone zone = now.timeZone();
    const QDate day = transcriptLocalDate(time, zone);
    const QDate today = now.date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

bool sameLocalDay(Instant a, Instant b, const QTimeZone& zone)
{
    return transcriptLocalDate(a, zone) == transcriptLocalDate(b, zone);
}

bool opensNewDay(const QList<ChatMessage>& messages, std::optional<Instant> heldAnchorTime, const QTimeZone& zone)
{
    if (!heldAnchorTime || messages.isEmpty())
        return true;
    return !sameLocalDay(messages.first().createdAt, *heldAnchorTime, zone);
}

bool isMeetingNotice(const ChatMessage& message)
{
    if (message.messageType != MessageType::system && !isAgentActor(message.actorKind))
        return false;
    if (!message.metadata || !message.metadata->is_object())
        return false;
    const QString event = JsonRead::text(*message.metadata, "system_event").value_or(QString());
    return event == QLatin1String("meeting_scheduled") || event == QLatin1String("meeting_reminder")
        || event == QLatin1String("meeting_starting");
}

QSet<QString> duplicateCallRowIds(const QList<ChatMessage>& messages,
                                  const std::function<bool(const QString&)>& hasThread)
{
    QHash<QString, QList<const ChatMessage*>> bySession;
    QStringList order;
    for (const ChatMessage& message : messages) {
        if (message.messageType != MessageType::call)
            continue;
        const std::optional<QString> session = message.callSessionId();
        if (!session || session->isEmpty())
            continue;
        if (!bySession.contains(*session))
            order.append(*session);
        bySession[*session].append(&message);
    }
    QSet<QString> duplicates;
    for (const QString& session : order) {
        const QList<const ChatMessage*>& rows = bySession[session];
        if (rows.size() < 2)
            continue;
        const ChatMessage* kept = rows.first();
        if (hasThread) {
            for (const ChatMessage* row : rows) {
                if (hasThread(row->id)) {
                    kept = row;
                    break;
                }
            }
        }
        for (const ChatMessage* row : rows) {
            if (row != kept)
                duplicates.insert(row->id);
        }
    }
    return duplicates;
}

std::optional<QString> renderedUnreadAnchorId(const QList<ChatMessage>& allMessages,
                                              const std::optional<QString>& anchorId,
                                              const std::optional<QString>& userId, const QSet<QString>& drawnIds)
{
    if (!anchorId)
        return std::nullopt;
    if (drawnIds.contains(*anchorId))
        return anchorId;
    qsizetype at = -1;
    for (qsizetype i = 0; i < allMessages.size(); ++i) {
        if (allMessages[i].id == *anchorId) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return std::nullopt;
    for (qsizetype i = at + 1; i < allMessages.size(); ++i) {
        const ChatMessage& message = allMessages[i];
        const bool own = userId && message.senderId == *userId;
        if (drawnIds.contains(message.id) && !own && message.countsUnread())
            return message.id;
    }
    return std::nullopt;
}

QString unreadDividerText(int count)
{
    return QStringLiteral("%1 Unread Messages").arg(count);
}

QString transcriptRowKey(const ChatMessage& message)
{
    return message.clientKey && !message.clientKey->isEmpty() ? *message.clientKey : message.id;
}

TranscriptPlan planTranscript(const TranscriptPlanInputs& in)
{
    TranscriptPlan plan;
    plan._messages = in.messages;
    const QList<ChatMessage>& messages = std::as_const(plan._messages);
    const qsizetype n = messages.size();
    const QTimeZone zone = in.now.isValid() ? in.now.timeZone() : QTimeZone::systemTimeZone();
    const QSet<QString> duplicateCalls = duplicateCallRowIds(messages, in.callHasThread);

    auto foldsBehindDetails = [&](const ChatMessage& m) {
        if (!m.isTechnicalCoordinationRow())
            return false;
        return !transcriptRowIsCard(m);
    };
    auto isDrawn = [&](const ChatMessage& m) {
        if (duplicateCalls.contains(m.id) || isMeetingNotice(m))
            return false;
        if (!in.detailsShown && in.foldedBehindCard && in.foldedBehindCard(m))
            return false;
        return in.detailsShown || !foldsBehindDetails(m);
    };
    auto foldedAway = [&](const ChatMessage& m) { return (m.isDetailMessage() || m.isActivationMessage()) && !in.detailsShown; };
    auto drawsRoomEvent = [&](const ChatMessage& m) {
        return m.messageType == MessageType::system && isDrawn(m) && !foldedAway(m) && !transcriptRowIsCard(m);
    };

    const ThreadRowDrawnOf drawnOf = in.threadRowDrawn ? in.threadRowDrawn
                                                      : [](const ChatMessage&) { return ThreadRowDrawn::none; };
    const QDateTime now = in.now.isValid() ? in.now : QDateTime::currentDateTime();

    // A long transcript is walked in parts on the CPU pool: a row reads only its own message and the
    // ones beside it. Each part converts dates through a zone of its own, made again from the id, so
    // no zone is shared between threads; a zone that cannot be made again is walked in one part.
    qsizetype parts = std::clamp<qsizetype>(n / kPlanRowsPerPart, 1, kPlanMaxParts);
    std::vector<QTimeZone> partZones;
    partZones.reserve(size_t(parts));
    partZones.push_back(zone);
    for (qsizetype p = 1; p < parts; ++p) {
        QTimeZone own(zone.id());
        if (!own.isValid() || own != zone) {
            parts = 1;
            break;
        }
        partZones.push_back(std::move(own));
    }
    struct PlanPart
    {
        std::vector<qsizetype> anchorRows; // rows of the unread anchor, marked once the divider is known
        std::vector<qsizetype> separatorRows; // their texts are written afterwards, on this thread
        bool anyCoordination = false;
    };
    std::vector<PlanPart> outcomes(static_cast<size_t>(parts));
    // Plain vectors: a QList's operator[] checks for sharing at every write.
    std::vector<char> drawn(static_cast<size_t>(n));
    plan.rows.resize(n);
    TranscriptRow* const rowsOut = plan.rows.data();

    auto planPart = [&](qsizetype part) {
        const qsizetype from = n * part / parts;
        const qsizetype to = n * (part + 1) / parts;
        PlanPart& outcome = outcomes[size_t(part)];
        TranscriptDayLookup dayLookup(partZones[size_t(part)]);
        auto opensRun = [&](qsizetype i, bool heads) {
            const ChatMessage& m = messages[i];
            if (!drawn[size_t(i)] || foldedAway(m))
                return false;
            if (m.messageType == MessageType::system && !transcriptRowIsCard(m))
                return false;
            return heads;
        };
        QDate previousDay = from > 0 ? dayLookup.dayOf(messages[from - 1].createdAt) : QDate();
        for (qsizetype b = from; b < to; ++b) {
            const ChatMessage& m = messages[b];
            // Each message's local date once: a zone conversion is the dearest step of a plan.
            const QDate day = dayLookup.dayOf(m.createdAt);
            const bool separator =
                b == 0 ? opensNewDay(messages, in.heldAnchorTime, partZones[size_t(part)]) : day != previousDay;
            previousDay = day;
            drawn[size_t(b)] = isDrawn(m);
            if (!outcome.anyCoordination && m.coordination())
                outcome.anyCoordination = true;
            const bool heads = headsRun(m, separator, b == 0 ? nullptr : &messages[b - 1], drawnOf);

            TranscriptRow& row = rowsOut[b];
            row._message = &m;
            row.position = int(b);
            row.key = transcriptRowKey(m);
            row.drawn = drawn[size_t(b)];
            row.newest = b == n - 1;
            row.empty = !drawn[size_t(b)];
            if (!row.empty && m.messageType != MessageType::system && m.messageType != MessageType::call) {
                const AlbumAt album = albumAt(messages, b);
                if (album.drawnAbove)
                    row.empty = true;
                row.albumMembers = album.members;
            }
            if (!row.empty) {
                if (in.unreadAnchorId && m.id == *in.unreadAnchorId)
                    outcome.anchorRows.push_back(b);
                row.foldedLine = foldedAway(m);
                if (separator) {
                    outcome.separatorRows.push_back(b);
                    row.separatorOpensRun = !row.foldedLine && opensRun(b, heads);
                    row.underNotice = !row.foldedLine;
                } else {
                    row.underNotice = b > 0 && drawsRoomEvent(messages[b - 1]);
                }
                row.headsRun = heads;
                row.roomEvent = drawsRoomEvent(m);
            }
        }
    };
    if (parts == 1)
        planPart(0);
    else
        runPartsOnPool(parts, planPart);

    // The drawn ids and the key index side by side: each is one table filled a row at a time.
    auto indexPart = [&](qsizetype part) {
        if (part == 0) {
            plan.drawnIds.reserve(n);
            for (qsizetype b = 0; b < n; ++b) {
                if (drawn[size_t(b)])
                    plan.drawnIds.insert(messages[b].id);
            }
            return;
        }
        plan.rowIndexByKey.reserve(n);
        for (qsizetype b = 0; b < n; ++b) {
            const qsizetype before = plan.rowIndexByKey.size();
            plan.rowIndexByKey.insert(rowsOut[b].key, int(b));
            plan.uniqueKeys = plan.uniqueKeys && plan.rowIndexByKey.size() != before;
        }
    };
    if (parts == 1) {
        indexPart(0);
        indexPart(1);
    } else {
        runPartsOnPool(2, indexPart);
    }
    std::vector<qsizetype> anchorRows;
    for (const PlanPart& outcome : outcomes) {
        plan.anyCoordination = plan.anyCoordination || outcome.anyCoordination;
        anchorRows.insert(anchorRows.end(), outcome.anchorRows.cbegin(), outcome.anchorRows.cend());
        for (const qsizetype b : outcome.separatorRows)
            rowsOut[b].daySeparator = daySeparatorText(messages[b].createdAt, now);
    }

    plan.dividerRowId = renderedUnreadAnchorId(in.allMessages, in.unreadAnchorId, in.userId, plan.drawnIds);
    if (plan.dividerRowId) {
        if (*plan.dividerRowId == in.unreadAnchorId) {
            for (const qsizetype b : anchorRows)
                plan.rows[b].unreadDivider = true;
        } else {
            for (TranscriptRow& row : plan.rows)
                row.unreadDivider = !row.empty && row.message().id == *plan.dividerRowId;
        }
    }
    return plan;
}

InitialScroll initialScrollOf(const QList<ChatMessage>& messages, const std::optional<QString>& userId,
                              const std::optional<QString>& lastSeenMessageId, qint64 unreadCount)
{
    const qsizetype n = messages.size();
    if (n == 0)
        return {};
    qsizetype own = -1;
    if (userId) {
        for (qsizetype i = n - 1; i >= 0; --i) {
            if (messages[i].senderId == *userId) {
                own = i;
                break;
            }
        }
    }
    qsizetype read = -1;
    if (lastSeenMessageId) {
        for (qsizetype i = 0; i < n; ++i) {
            if (messages[i].id == *lastSeenMessageId) {
                read = i;
                break;
            }
        }
    }
    qsizetype target = -1;
    if (own >= 0 && read >= 0)
        target = messages[read].createdAt > messages[own].createdAt ? read : own;
    else
        target = own >= 0 ? own : read;
    if (target >= 0) {
        if (target != n - 1 && messages[n - 1].createdAt > messages[target].createdAt)
            return {};
        return {InitialScroll::Kind::centre, int(target)};
    }
    if (unreadCount <= 0)
        return {};
    return {InitialScroll::Kind::firstUnread, int(std::clamp<qint64>(n - unreadCount, 0, n - 1))};
}

} // namespace tolvik
