#pragma once

#include "models/meetings/scheduled_call.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class Scheduler;
class StateContainer;

// How a direct meeting invitation ended when it did not fail.
enum class MeetingInviteSend { sent, kept, stopped };

// Opens (or reuses) the direct room with the person and posts `message` there: sent, kept to be
// sent later, or stopped because another account is signed in. Throws with the reason, "it
// couldn't be kept to send later" when it was neither sent nor kept.
[[nodiscard]] QCoro::Task<MeetingInviteSend> postMeetingInvitation(QPointer<StateContainer> window, QString userId,
                                                                   QString message);
// Asks the meetings backend to e-mail the meeting's link to the address.
[[nodiscard]] QCoro::Task<void> emailMeetingInvitation(QPointer<StateContainer> window, QString meetingId,
                                                       QString address);
// The meeting by id through the window's own account; none signed out or when the read fails.
[[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> readMeetingById(QPointer<StateContainer> window,
                                                                        QString meetingId);
// The window's scheduler (its process context's).
Scheduler& meetingInviteScheduler(StateContainer& window);

} // namespace tolvik
