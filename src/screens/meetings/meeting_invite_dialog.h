#pragma once

#include "core/meetings/schedule_meeting_logic.h"
#include "providers/meetings/meeting_invitations.h"
#include "providers/teams/workspace_people_search.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;
class ThemedLabel;

// What the dialog talks to; `meetingInvitePorts` gives the window's own.
struct MeetingInvitePorts
{
    // Runs the workspace search for the typed text.
    PeopleSearchPort search;
    std::function<QCoro::Task<void>(QString address)> inviteByEmail;
    // Opens the direct room with the person and posts `message`; throws with the reason.
    std::function<QCoro::Task<MeetingInviteSend>(QString userId, QString message)> inviteUser;
    // Taken when an invitation starts; answers whether the same user is still signed in.
    std::function<std::function<bool()>()> accountCheck;
    std::function<void(const QString& text, qint64 ms)> notice;
    Scheduler* scheduler = nullptr; // the "Copied" mark's timer
};

MeetingInvitePorts meetingInvitePorts(StateContainer& state, QString meetingId, QWidget* context);

// Invites more people to a scheduled meeting: the link to copy, the workspace's people with
// "Invite", and an e-mail row for an address that belongs to nobody found.
class MeetingInviteDialog : public QWidget
{
    Q_OBJECT

public:
    MeetingInviteDialog(QString meetingId, QString link, QString title, MeetingInvitePorts ports,
                        QWidget* parent = nullptr);
    ~MeetingInviteDialog() override;

    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, StateContainer& state, QString meetingId,
                                                QString link, QString title);

    QLineEdit* searchField() const { return _field; }
    WorkspacePeopleSearch& peopleSearch() const { return *_search; }
    bool copied() const { return _copied; }
    const QSet<QString>& invitedIds() const { return _invited; }
    const QSet<QString>& emailedAddresses() const { return _emailed; }
    // The query when it is a new address: trimmed, lower-cased, nobody found has it.
    std::optional<QString> typedEmail() const;
    QList<InvitePerson> visibleResults() const;
    // The e-mail row's title, or none while no row shows.
    std::optional<QString> emailRowTitle() const;
    AppButton* copyButton() const { return _copy; }

    void searchUsers(const QString& text);
    void copyLink();
    [[nodiscard]] QCoro::Task<void> inviteByEmail(QString address);
    [[nodiscard]] QCoro::Task<void> inviteUser(InvitePerson person);

Q_SIGNALS:
    void doneRequested();

private:
    void rebuild();
    Scheduler& scheduler() const;

    QString _meetingId;
    QString _link;
    QString _title;
    MeetingInvitePorts _ports;
    std::unique_ptr<WorkspacePeopleSearch> _search;
    QString _query;
    QSet<QString> _invited;
    QSet<QString> _emailed;
    bool _sending = false;
    bool _copied = false;
    TimerHandle _copiedTimer;
    QLineEdit* _field;
    AppButton* _copy;
    QVBoxLayout* _resultsHome;
    QWidget* _results = nullptr;
};

} // namespace tolvik
