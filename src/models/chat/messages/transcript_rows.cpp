#include "models/chat/messages/transcript_rows.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/thread_reference.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_runs.h"
#include "models/chat/agents/pull_request_row.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QHash>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

// Plans this long are walked on the CPU pool beside the calling thread: in
// short chunks, so a pool thread that wakes late or runs slowly holds the
// caller back by one chunk at most, with this many pool threads at most.
constexpr qsizetype kPlanPoolRows = 4000;
constexpr qsizetype kPlanRowsPerChunk = 500;
constexpr qsizetype kPlanHelpers = 3;

QDate transcriptLocalDate(Instant time, const QTimeZone& zone)
{
    return toDateTime(time, zone).date();
}

QString transcriptDayText(QDate day, QDate today)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

// A zone is not shared between threads, so a pool thread converts through its
// own copy, made again from the id once per thread and id; `matches` is false
// when the copy is not the same zone (then the plan stays on one thread).
struct TranscriptThreadZone
{
    QByteArray id;
    QTimeZone zone;
    bool matches = false;
};

const TranscriptThreadZone& transcriptThreadZone(const QTimeZone& source)
{
    thread_local TranscriptThreadZone made;
    if (made.id != source.id() || !made.zone.isValid()) {
        made.id = source.id();
        made.zone = QTimeZone(made.id);
        made.matches = made.zone.isValid() && made.zone == source;
    }
    return made;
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
    return transcriptDayText(transcriptLocalDate(time, now.timeZone()), now.date());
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
    // The key comes from ai_context alone: a scheduled meeting's id, else the call session's.
    const auto keyOf = [](const ChatMessage& message) -> std::optional<QString> {
        if (!message.aiContext || !message.aiContext->is_object())
            return std::nullopt;
        const Json& context = *message.aiContext;
        const auto scheduled = context.find("is_scheduled_meeting");
        if (scheduled != context.end() && scheduled->is_boolean() && scheduled->get<bool>()) {
            const auto id = context.find("scheduled_call_id");
            if (id != context.end() && id->is_string())
                return QString::fromStdString(id->get<std::string>());
        }
        const auto session = context.find("call_session_id");
        if (session != context.end() && session->is_string())
            return QString::fromStdString(session->get<std::string>());
        return std::nullopt;
    };
    const auto threaded = [&hasThread](const ChatMessage& message) { return hasThread && hasThread(message.id); };
    // Whether `challenger` wins over the key's current survivor.
    const auto wins = [&threaded](const ChatMessage& challenger, const ChatMessage& survivor) {
        const bool challengerThreaded = threaded(challenger);
        if (challengerThreaded != threaded(survivor))
            return challengerThreaded;
        if (challenger.createdAt != survivor.createdAt)
            return challenger.createdAt < survivor.createdAt;
        return challenger.id < survivor.id;
    };
    QHash<QString, const ChatMessage*> survivors;
    QSet<QString> losers;
    for (const ChatMessage& message : messages) {
        if (message.messageType != MessageType::call)
            continue;
        const std::optional<QString> key = keyOf(message);
        if (!key)
            continue;
        const auto found = survivors.find(*key);
        if (found == survivors.end()) {
            survivors.insert(*key, &message);
            continue;
        }
        if (wins(message, **found)) {
            losers.insert((*found)->id);
            *found = &message;
        } else {
            losers.insert(message.id);
        }
    }
    return losers;
}

namespace {

template<typename DrawnIds>
std::optional<QString> transcriptUnreadAnchor(const QList<ChatMessage>& allMessages,
                                              const std::optional<QString>& anchorId,
                                              const std::optional<QString>& userId, const DrawnIds& drawnIds)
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

} // namespace

std::optional<QString> renderedUnreadAnchorId(const QList<ChatMessage>& allMessages,
                                              const std::optional<QString>& anchorId,
                                              const std::optional<QString>& userId, const QSet<QString>& drawnIds)
{
    return transcriptUnreadAnchor(allMessages, anchorId, userId, drawnIds);
}

std::optional<QString> renderedUnreadAnchorId(const QList<ChatMessage>& allMessages,
                                              const std::optional<QString>& anchorId,
                                              const std::optional<QString>& userId,
                                              const TranscriptDrawnIds& drawnIds)
{
    return transcriptUnreadAnchor(allMessages, anchorId, userId, drawnIds);
}

bool TranscriptDrawnIds::contains(const QString& id) const
{
    if (_keysRepeat)
        return _every.contains(id);
    if (!_drawn)
        return false;
    const std::vector<char>& drawn = *_drawn;
    const int row = _rowByKey.value(id, -1);
    if (row >= 0 && drawn[size_t(row)] && _messages.at(row).id == id)
        return true;
    for (auto it = _apartById.constFind(id); it != _apartById.cend() && it.key() == id; ++it) {
        if (drawn[size_t(*it)])
            return true;
    }
    return false;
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
    const QTimeZone zone = in.now.isValid() ? in.now.timeZone() : localTimeZone();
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

    // A long transcript is walked in chunks on the CPU pool: a row reads only its own message and the
    // ones beside it. The key index is one more job, put last so the calling thread takes it first: a
    // pool thread that wakes slowly (or on a slow clock) then holds only a short chunk the caller waits for.
    const bool onPool = n >= kPlanPoolRows && transcriptThreadZone(zone).matches;
    const qsizetype chunks = onPool ? (n + kPlanRowsPerChunk - 1) / kPlanRowsPerChunk : 1;
    struct PlanChunk
    {
        std::vector<qsizetype> anchorRows; // rows of the unread anchor, marked once the divider is known
        std::vector<std::pair<qsizetype, QDate>> separatorRows; // their texts are written afterwards, on this thread
        std::vector<int> keyedApart;
        qsizetype drawnCount = 0;
        bool anyCoordination = false;
    };
    std::vector<PlanChunk> outcomes(static_cast<size_t>(chunks));
    // Plain vectors: a QList's operator[] checks for sharing at every write.
    auto drawnRows = std::make_shared<std::vector<char>>(static_cast<size_t>(n));
    std::vector<char>& drawn = *drawnRows;
    plan.rows.resize(n);
    TranscriptRow* const rowsOut = plan.rows.data();
    plan.keys.resize(n);
    QString* const keysOut = plan.keys.data();
    const std::thread::id caller = std::this_thread::get_id();

    auto planChunk = [&](qsizetype chunk) {
        const qsizetype from = n * chunk / chunks;
        const qsizetype to = n * (chunk + 1) / chunks;
        PlanChunk& outcome = outcomes[size_t(chunk)];
        const QTimeZone& chunkZone = std::this_thread::get_id() == caller ? zone : transcriptThreadZone(zone).zone;
        TranscriptDayLookup dayLookup(chunkZone);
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
            const bool separator = b == 0 ? opensNewDay(messages, in.heldAnchorTime, chunkZone) : day != previousDay;
            previousDay = day;
            drawn[size_t(b)] = isDrawn(m);
            outcome.drawnCount += drawn[size_t(b)] ? 1 : 0;
            if (!outcome.anyCoordination && m.coordination())
                outcome.anyCoordination = true;
            const bool heads = headsRun(m, separator, b == 0 ? nullptr : &messages[b - 1], drawnOf);

            TranscriptRow& row = rowsOut[b];
            row._message = &m;
            row.position = int(b);
            row.key = transcriptRowKey(m);
            keysOut[b] = row.key;
            if (m.clientKey && !m.clientKey->isEmpty() && *m.clientKey != m.id)
                outcome.keyedApart.push_back(int(b));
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
                    outcome.separatorRows.emplace_back(b, day);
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
    // Each table is filled a row at a time by one job.
    auto indexKeys = [&] {
        plan.rowIndexByKey.reserve(n);
        for (qsizetype b = 0; b < n; ++b) {
            const qsizetype before = plan.rowIndexByKey.size();
            plan.rowIndexByKey.insert(transcriptRowKey(messages[b]), int(b));
            plan.uniqueKeys = plan.uniqueKeys && plan.rowIndexByKey.size() != before;
        }
    };
    if (chunks == 1) {
        planChunk(0);
        indexKeys();
    } else {
        runPartsOnPoolCallerLast(chunks + 1, kPlanHelpers, [&](qsizetype job) {
            if (job == chunks)
                indexKeys();
            else
                planChunk(job);
        });
    }
    std::vector<qsizetype> anchorRows;
    const QDate today = now.date();
    for (const PlanChunk& outcome : outcomes) {
        plan.anyCoordination = plan.anyCoordination || outcome.anyCoordination;
        anchorRows.insert(anchorRows.end(), outcome.anchorRows.cbegin(), outcome.anchorRows.cend());
        for (const int b : outcome.keyedApart)
            plan.rowsKeyedApart.append(b);
        plan.drawnIds._count += outcome.drawnCount;
        for (const auto& [b, day] : outcome.separatorRows)
            rowsOut[b].daySeparator = transcriptDayText(day, today);
    }

    TranscriptDrawnIds& drawnIds = plan.drawnIds;
    drawnIds._keysRepeat = !plan.uniqueKeys;
    if (drawnIds._keysRepeat) {
        for (qsizetype b = 0; b < n; ++b) {
            if (drawn[size_t(b)])
                drawnIds._every.insert(messages[b].id);
        }
    } else {
        drawnIds._rowByKey = plan.rowIndexByKey;
        drawnIds._messages = plan._messages;
        for (const int b : std::as_const(plan.rowsKeyedApart))
            drawnIds._apartById.insert(messages[b].id, b);
    }
    drawnIds._drawn = std::move(drawnRows);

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
