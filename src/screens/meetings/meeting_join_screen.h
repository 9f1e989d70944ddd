#pragma once

#include "providers/meetings/meeting_screen_ports.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// The page of "/meet/<code>": knocks, waits in the lobby until the host answers (live and after
// every reconnect), then opens the call with the join's own answer. Every failure is one sentence
// with "Retry" and a way back ("Cancel" or "Go Back", and Escape).
class MeetingJoinScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kHandOverMs = 30000;

    MeetingJoinScreen(QString code, MeetingJoinPorts ports, QWidget* parent = nullptr);
    ~MeetingJoinScreen() override;

    [[nodiscard]] QCoro::Task<void> joinMeeting();
    // The error views' "Retry".
    void retry();
    void leave();

    bool joining() const { return _joining; }
    bool joined() const { return _joined; }
    bool inLobby() const { return _inLobby; }
    bool conflict() const { return _conflict; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<QString>& requestId() const { return _requestId; }
    // The heading of the view shown ("Joining meeting...", "Meeting Lobby", "Error", ...).
    QString heading() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void stopFollowing();
    void applyStatus(const QString& status);
    void fail(std::exception_ptr failure);
    void rebuild();

    QString _code;
    MeetingJoinPorts _ports;
    bool _joining = false;
    bool _joined = false;
    bool _conflict = false;
    bool _inLobby = false;
    bool _started = false;
    std::optional<QString> _error;
    std::optional<QString> _requestId;
    std::optional<QString> _meetingTitle;
    std::unique_ptr<MeetingLobbyFollower> _lobby;
    QVBoxLayout* _column;
    QWidget* _view = nullptr;
    QString _heading;
    AliveToken _alive;
};

} // namespace tolvik
