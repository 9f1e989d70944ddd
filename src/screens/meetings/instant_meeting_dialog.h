#pragma once

#include "models/user/user.h"
#include "providers/meetings/meeting_screen_ports.h"
#include "providers/teams/workspace_people_search.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppSpinner;
class Clock;
class StateContainer;

// "New Meeting": a name, people found by a workspace search, and a start now. The meeting is
// made to start in a minute, started at once, and its call opens for the organiser.
class InstantMeetingDialog : public QWidget
{
    Q_OBJECT

public:
    explicit InstantMeetingDialog(InstantMeetingPorts ports, QWidget* parent = nullptr);
    ~InstantMeetingDialog() override;

    // `openCall` opens the started meeting's call full screen (the deep-link handler's).
    using OpenCall = std::function<QCoro::Task<void>(CallSession session, QString code)>;
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, StateContainer& state, OpenCall openCall);
    // The dialog in its adaptive panel over `context`'s window, growing with its chips and results so
    // Start Meeting and Cancel stay in sight.
    [[nodiscard]] static QCoro::Task<void> showWith(QWidget* context, InstantMeetingPorts ports);

    QLineEdit* titleField() const { return _title; }
    QLineEdit* searchField() const { return _query; }
    WorkspacePeopleSearch& peopleSearch() const { return *_search; }
    const QList<User>& invitees() const { return _invitees; }
    // The found people not picked yet (agents left out).
    QList<User> visibleResults() const;
    bool starting() const { return _starting; }
    AppButton* startButton() const { return _start; }
    AppButton* cancelButton() const { return _cancel; }
    // Shown while the people search runs.
    AppSpinner* searchSpinner() const { return _searching; }

    void addInvitee(const User& user);
    void removeInvitee(const QString& userId);
    [[nodiscard]] QCoro::Task<void> startMeeting();

Q_SIGNALS:
    void closeRequested();

private:
    void rebuild();

    InstantMeetingPorts _ports;
    std::unique_ptr<WorkspacePeopleSearch> _search;
    QList<User> _invitees;
    bool _starting = false;
    QLineEdit* _title;
    QLineEdit* _query;
    AppSpinner* _searching;
    QWidget* _chips;
    QVBoxLayout* _resultsHome;
    QWidget* _results = nullptr;
    AppButton* _cancel;
    AppButton* _start;
    AliveToken _alive;
};

} // namespace tolvik
