#include "providers/meetings/meeting_view_rules.h"

#include "providers/meetings/meetings_notifier.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

QString meetingClockText(const QTime& local)
{
    const int hour = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(local.minute(), 2, 10, QLatin1Char('0'))
        + (local.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString meetingTimeRange(Instant start, std::optional<Instant> end, bool started)
{
    const QString from = meetingClockText(toLocalDateTime(start).time());
    if (!end)
        return started ? from + QStringLiteral(" · now") : from;
    const qint64 minutes = (end->millis() - start.millis()) / 60000;
    const QString length = minutes > 0 && minutes % 60 == 0 ? QString::number(minutes / 60) + QStringLiteral(" hr")
                                                            : QString::number(minutes) + QStringLiteral(" min");
    return from + QStringLiteral(" – ") + meetingClockText(toLocalDateTime(*end).time()) + QStringLiteral(" · ")
        + length;
}

QString meetingDetailsTimeLine(const ScheduledCall& meeting, Instant now)
{
    const QString label = meetingTimeLabel(meeting.scheduledStart, now);
    const qsizetype dot = label.indexOf(QStringLiteral(" · "));
    const QString day = dot < 0 ? label : label.left(dot);
    return day + QStringLiteral(", ")
        + meetingTimeRange(meeting.scheduledStart, meeting.scheduledEndAt, meeting.status == ScheduledCallStatus::started);
}

bool meetingHasEnded(const ScheduledCall& meeting, Instant now)
{
    switch (meeting.status) {
    case ScheduledCallStatus::completed:
    case ScheduledCallStatus::missed:
    case ScheduledCallStatus::cancelled:
        return true;
    case ScheduledCallStatus::started:
        return false;
    case ScheduledCallStatus::scheduled:
        break;
    }
    return meeting.scheduledEndAt && *meeting.scheduledEndAt < now;
}

MeetingDetailsActions meetingDetailsActions(const ScheduledCall& meeting, bool mayEdit, bool smartScheduling,
                                            Instant now)
{
    const bool ended = meetingHasEnded(meeting, now);
    MeetingDetailsActions actions;
    actions.join = meeting.joinable() && !ended;
    actions.copyLink = meeting.meetingLink && !meeting.meetingLink->isEmpty() && !ended;
    actions.reschedule = mayEdit && smartScheduling && !ended;
    actions.edit = mayEdit;
    actions.inviteByEmail = !ended;
    return actions;
}

QString meetingContextLine(const ScheduledCall& meeting, const std::optional<QString>& roomName,
                           const QString& organizerName)
{
    if (meeting.source == QLatin1String("google"))
        return QStringLiteral("From your Google Calendar");
    if (meeting.source == QLatin1String("email"))
        return QStringLiteral("From an emailed invite");
    QStringList parts;
    if (roomName && !roomName->isEmpty())
        parts.append(QStringLiteral("Posted in ") + *roomName);
    parts.append((meeting.recordedOnDevice() ? QStringLiteral("Recorded") : QStringLiteral("Scheduled"))
                 + QStringLiteral(" by ") + organizerName);
    return parts.join(QStringLiteral(" · "));
}

QString meetingRowEntryLabel(MeetingRowEntry entry)
{
    switch (entry) {
    case MeetingRowEntry::details:
        return QStringLiteral("Meeting details");
    case MeetingRowEntry::reschedule:
        return QStringLiteral("Reschedule");
    case MeetingRowEntry::edit:
        return QStringLiteral("Edit meeting");
    case MeetingRowEntry::invite:
        return QStringLiteral("Invite people");
    case MeetingRowEntry::separator:
        return QString();
    case MeetingRowEntry::cancel:
        return QStringLiteral("Cancel meeting");
    case MeetingRowEntry::discard:
        return QStringLiteral("Discard meeting");
    }
    return QString();
}

QString meetingRowEntryId(MeetingRowEntry entry)
{
    switch (entry) {
    case MeetingRowEntry::details:
        return QStringLiteral("details");
    case MeetingRowEntry::reschedule:
        return QStringLiteral("reschedule");
    case MeetingRowEntry::edit:
        return QStringLiteral("edit");
    case MeetingRowEntry::invite:
        return QStringLiteral("invite");
    case MeetingRowEntry::separator:
        return QStringLiteral("separator");
    case MeetingRowEntry::cancel:
        return QStringLiteral("cancel");
    case MeetingRowEntry::discard:
        return QStringLiteral("discard");
    }
    return QString();
}

MeetingRowView meetingRowView(const ScheduledCall& meeting, const MeetingRowFacts& facts, Instant now)
{
    MeetingRowView view;
    view.live = meeting.status == ScheduledCallStatus::started;
    view.joinShown = !facts.pending && !facts.failed && meeting.joinable() && meeting.meetingCode
        && !meeting.meetingCode->isEmpty();
    view.joinPrimary = view.joinShown && view.live;
    view.retrySchedule = facts.failed;
    view.retryEdit = facts.editFailed;
    view.timeLine = view.live ? QStringLiteral("Ongoing") : meetingTimeLabel(meeting.scheduledStart, now);
    if (!facts.hideRoomName && !view.live && facts.roomName)
        view.subtitle = *facts.roomName;
    const bool settled = !facts.failed && !facts.pending;
    if (settled) {
        view.menu.append(MeetingRowEntry::details);
        if (facts.mayReschedule)
            view.menu.append(MeetingRowEntry::reschedule);
        if (facts.mayEdit)
            view.menu.append(MeetingRowEntry::edit);
    }
    if (meeting.meetingLink && !meeting.meetingLink->isEmpty())
        view.menu.append(MeetingRowEntry::invite);
    if (facts.pending)
        return view;
    if (!view.menu.isEmpty())
        view.menu.append(MeetingRowEntry::separator);
    view.menu.append(facts.failed ? MeetingRowEntry::discard : MeetingRowEntry::cancel);
    return view;
}

QDateTime nextHalfHour(const QDateTime& local)
{
    const QDateTime hour(local.date(), QTime(local.time().hour(), 0), local.timeZone());
    return local.time().minute() <= 29 ? hour.addSecs(30 * 60) : hour.addSecs(60 * 60);
}

int inviteSuggestionListHeight(double offered)
{
    if (!std::isfinite(offered))
        return 240;
    const double x = std::min(offered * 0.7, 240.0);
    const int rows = std::clamp(static_cast<int>(std::floor((x - 34) / 52)), 1, 4);
    return rows * 52 + 34;
}

QString scheduleDialogRoomLine(bool viewerIsGuest, bool roomHasGuests, bool includeGuests)
{
    if (viewerIsGuest)
        return QStringLiteral("Posted in this chat · everyone invited");
    if (roomHasGuests && includeGuests)
        return QStringLiteral("Posted in this chat · members and guests invited");
    if (roomHasGuests)
        return QStringLiteral("Posted in this chat · internal members invited");
    return QStringLiteral("Posted in this chat · all members invited");
}

} // namespace tolvik
