#pragma once

#include "models/calendar/calendar_item.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MeetingCaptureOffers;
class MeetingCaptureService;
struct MeetingCaptureQueueParts;

// Reminders before calendar meetings: which one shows, when, and joining it.
// A part of MeetingCaptureService, made and owned by it; it reads the service's public face and
// parts, and arms the offers' next call through theirs.
class MeetingCaptureReminders
{
public:
    MeetingCaptureReminders(MeetingCaptureService& service, const MeetingCaptureQueueParts& parts,
                            MeetingCaptureOffers& offers)
        : _s(service), _parts(parts), _offers(offers)
    {
    }
    MeetingCaptureReminders(const MeetingCaptureReminders&) = delete;
    MeetingCaptureReminders& operator=(const MeetingCaptureReminders&) = delete;

    // Reminders before calendar meetings.
    const std::optional<CalendarMeetingItem>& reminded() const { return _reminded; }
    static bool remindsBefore(const CalendarMeetingItem& meeting);
    void setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings);
    void setRemindBeforeMeetings(bool remind);
    void setStartCardAvailable(bool available);
    void rearmReminder();
    void dismissReminder();
    [[nodiscard]] QCoro::Task<void> openReminded();

    // Opens the reminded meeting's link; with `arm` its next matching call records without asking.
    [[nodiscard]] QCoro::Task<bool> joinReminded(bool arm);
    bool reminderTimerArmed() const { return _reminderTimer.isActive(); }

    // An offer came: the reminder it stands for goes.
    void clearReminded() { _setReminded(std::nullopt); }
    // A recording or an offer came or went: a reminder held back by them may show now.
    void idleChanged();
    // The service goes: no reminder is due.
    void stop() { _reminderTimer.cancel(); }

private:
    MeetingCaptureService& _s;
    const MeetingCaptureQueueParts& _parts;
    MeetingCaptureOffers& _offers;
    AliveToken _alive;

    void _setReminded(std::optional<CalendarMeetingItem> meeting);
    [[nodiscard]] QCoro::Task<bool> _openInBrowser(QString link, QString appName);
    bool _openLink(const QString& link) const;

    std::optional<CalendarMeetingItem> _reminded;
    QList<CalendarMeetingItem> _upcoming;
    QSet<QString> _remindedKeys;
    bool _remindBeforeMeetings = true;
    bool _startCardAvailable = false;
    TimerHandle _reminderTimer;
    bool _wasIdle = true; // nothing live and no offer, as last seen
};

} // namespace tolvik
