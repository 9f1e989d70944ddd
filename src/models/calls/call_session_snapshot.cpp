#include "models/calls/call_session_snapshot.h"

#include "core/calls/call_card_state.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>

namespace tolvik {

namespace {

// A time or id as the text of its value: strings as they are, numbers in their JSON form.
std::optional<QString> callRowLiveValueText(const Json& data, std::string_view key)
{
    const Json* value = JsonRead::field(data, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number())
        return QString::fromStdString(value->dump());
    return std::nullopt;
}

std::optional<QString> callRowLiveTime(const Json& data, std::string_view key)
{
    std::optional<QString> text = callRowLiveValueText(data, key);
    if (!text || !parseIsoLenient(*text))
        return std::nullopt;
    return text;
}

std::optional<Instant> callRowLiveInstant(const Json& data, std::string_view key)
{
    const std::optional<QString> text = callRowLiveTime(data, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

} // namespace

CallSessionSnapshot CallSessionSnapshot::read(const Json& data)
{
    CallSessionSnapshot snapshot;
    snapshot.sessionId = callRowLiveValueText(data, "session_id");
    // The stand-in and older servers send the row key as a number: its text is the key.
    snapshot.sessionKey = callRowLiveValueText(data, "session_pk");
    snapshot.status = JsonRead::text(data, "status");
    snapshot.startedAt = callRowLiveInstant(data, "started_at");
    snapshot.endedAt = callRowLiveTime(data, "ended_at");
    snapshot.serverTime = callRowLiveInstant(data, "server_time");
    const Json* rows = JsonRead::field(data, "participants");
    if (rows && rows->is_array()) {
        for (const Json& member : *rows) {
            if (!member.is_object())
                continue;
            const std::optional<QString> userId = callRowLiveValueText(member, "user_id");
            if (!userId)
                continue;
            snapshot.participants.append(CallSnapshotRow{*userId, callRowLiveTime(member, "joined_at").value_or(QString()),
                                                         callRowLiveTime(member, "left_at")});
        }
    }
    return snapshot;
}

int CallSessionSnapshot::distinctUsers() const
{
    QSet<QString> users;
    for (const CallSnapshotRow& row : participants)
        users.insert(row.userId);
    return int(users.size());
}

std::optional<CallLiveView> CallRowLive::liveView(const std::optional<QString>& viewerId) const
{
    if (ended != false || (status != QLatin1String("ringing") && !active))
        return std::nullopt;
    CallLiveView view;
    view.peopleIds = others;
    if (viewerIn && viewerId)
        view.peopleIds.append(*viewerId);
    view.startedAt = startedAt;
    view.status = status.value_or(QStringLiteral("ongoing"));
    return view;
}

CallRowLive applyCallSnapshot(CallRowLive state, const CallSessionSnapshot& snapshot, const QString& viewerId,
                              bool hydration)
{
    if (snapshot.serverTime && state.serverTime && *snapshot.serverTime < *state.serverTime)
        return state;
    if (snapshot.serverTime)
        state.serverTime = snapshot.serverTime;

    // The latest join of each user decides; on equal texts the first row stays.
    QStringList order;
    QHash<QString, const CallSnapshotRow*> winners;
    for (const CallSnapshotRow& row : snapshot.participants) {
        auto it = winners.find(row.userId);
        if (it == winners.end()) {
            winners.insert(row.userId, &row);
            order.append(row.userId);
        } else if (row.joinedAt > (*it)->joinedAt) {
            *it = &row;
        }
    }
    bool viewerIn = false;
    QStringList others;
    for (const QString& userId : order) {
        if (winners.value(userId)->leftAt)
            continue;
        if (userId == viewerId)
            viewerIn = true;
        else
            others.append(userId);
    }
    const bool someoneIn = viewerIn || !others.isEmpty();
    const std::optional<bool> ended = CallCardState::resolveEnded(hydration ? std::nullopt : state.ended,
                                                                  snapshot.endedAt, snapshot.status);

    state.status = snapshot.status;
    if (snapshot.startedAt)
        state.startedAt = snapshot.startedAt;
    state.viewerIn = viewerIn;
    state.others = others;
    if (hydration && state.seeded) {
        state.ended = ended;
        if (!someoneIn)
            state.active = false;
    } else if (state.groupRule && someoneIn) {
        state.active = true;
        state.ended = false;
    } else {
        state.active = ended == true ? false : someoneIn;
        state.ended = ended;
    }
    return state;
}

CallRowLive markCallRowEnded(CallRowLive state)
{
    state.active = false;
    state.viewerIn = false;
    state.others.clear();
    state.ended = true;
    return state;
}

std::optional<CallRowLive> seedCallRowLive(CallRowLive state, int otherActiveCount, bool meeting)
{
    if (otherActiveCount < 1 && !meeting)
        return std::nullopt;
    state.seeded = true;
    state.viewerIn = false;
    state.others.clear();
    // Placeholders only make the card live; they are never shown as faces.
    for (int i = 0; i < otherActiveCount; ++i)
        state.others.append(QStringLiteral("_seed_") + QString::number(i));
    state.active = true;
    state.ended = false;
    return state;
}

} // namespace tolvik
