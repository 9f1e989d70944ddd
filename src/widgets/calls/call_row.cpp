#include "widgets/calls/call_row.h"

#include "core/text/display_names.h"
#include "models/chat/agents/call_facts.h"
#include "widgets/chat/threads/thread_row_view.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

std::optional<QString> callRowFirstName(const CallRowInputs& in, const QString& personId)
{
    QString name;
    for (const ChatParticipant& participant : in.participants) {
        if (participant.id == personId && !participant.name.trimmed().isEmpty()) {
            name = participant.name.trimmed();
            break;
        }
    }
    if (name.isEmpty() && personId == in.message.senderId)
        name = in.message.senderName.trimmed();
    const QString first = firstNameOf(name);
    if (first.isEmpty())
        return std::nullopt;
    return first;
}

} // namespace

ThreadRowInputs callRowThreadInputs(const CallRowInputs& in)
{
    const CallFacts facts = callFactsOf(in.message);
    const QString status = facts.status.value_or(QString());
    const bool viewerCalled = in.viewerId && *in.viewerId == facts.callerId;
    const bool missed = facts.settled && !viewerCalled
        && (status == QLatin1String("missed") || status == QLatin1String("noAnswer"));
    const bool live = facts.recordingLive()
        || (!facts.settled && !facts.meeting && (status == QLatin1String("started") || status == QLatin1String("ongoing")));

    CallPeople people;
    people.viewerId = in.viewerId;
    people.callerName = callRowFirstName(in, facts.callerId);
    const ChatRoom* room = in.room ? &*in.room : nullptr;
    people.direct = room && room->type == ChatRoomType::direct;
    if (people.direct) {
        for (auto it = room->participantIds.crbegin(); it != room->participantIds.crend(); ++it) {
            if (!in.viewerId || *it != *in.viewerId) {
                people.otherName = callRowFirstName(in, *it);
                break;
            }
        }
        if (!people.otherName && !viewerCalled)
            people.otherName = people.callerName;
    }

    ThreadRowInputs row;
    row.kind = facts.meeting ? ThreadRowKind::meeting : (missed ? ThreadRowKind::callMissed : ThreadRowKind::callEnded);
    row.title = callLineTitle(facts, missed ? CallRowState::missed : CallRowState::ended, people);
    row.ring = ThreadRowState{live ? QStringLiteral("live") : QStringLiteral("idle")};
    const std::optional<QString> length = facts.durationSeconds && *facts.durationSeconds >= 1
        ? std::optional<QString>(formatCallLength(*facts.durationSeconds))
        : std::nullopt;
    if (facts.recordingLive())
        row.meta = {QStringLiteral("Recording · Meeting")};
    else if (live)
        row.meta = {QStringLiteral("Live")};
    else if (missed)
        row.meta = {QStringLiteral("You missed this"), length.value_or(QStringLiteral("No answer"))};
    else if (facts.meeting && !facts.settled && facts.meeting->meetingStatus == QLatin1String("scheduled"))
        row.meta = {QStringLiteral("Upcoming")};
    else if (facts.meeting && facts.meeting->meetingStatus == QLatin1String("not_started"))
        row.meta = {QStringLiteral("Not started")};
    else if (facts.meeting && facts.meeting->meetingStatus == QLatin1String("cancelled"))
        row.meta = {QStringLiteral("Cancelled")};
    else
        row.meta = {length.value_or(QStringLiteral("No answer"))};
    row.roomId = in.message.roomId.value_or(QString());
    row.opens = in.opens;
    row.viewportWidth = in.viewportWidth;
    row.key = QStringLiteral("call-row-") + in.message.id;
    return row;
}

CallRow::CallRow(CallRowInputs inputs, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("call-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _row = new ThreadRow(callRowThreadInputs(inputs), nullptr, this);
    column->addWidget(_row);
}

} // namespace tolvik
