#pragma once

#include "platform/linux/linux_meeting_window.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class HostChannels;
class MeetingCaptureService;
class MeetingLiveService;

// Decides when the app is the small meeting window and tells the host over "tolvik/meeting_window"
// ("enter", "exit", "reveal"; the host says "closed"). It sits around the window's content, draws
// nothing, and follows the signed-in account's live notes (the wanted state) and capture (the
// recording, the room to open).
class MeetingWindowHost final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannel = QStringLiteral("tolvik/meeting_window");
    // Below this width (logical points) the app lays itself out as on a phone.
    static constexpr int kPhoneWidth = 768;
    static constexpr int kPhoneLayoutFrames = 30;
    // Tries of a refused "exit" per wanted state, each on a later change.
    static constexpr int kExitRetries = 3;


    MeetingWindowHost(QWidget* view, HostChannels& host, QObject* parent = nullptr);
    ~MeetingWindowHost() override;

    // The account's live notes and capture from now on; nulls: none (signed out).
    void bind(MeetingLiveService* live, MeetingCaptureService* capture);

    bool entered() const { return _entered; }
    // An exchange runs or is about to.
    bool busy() const { return _busy || _syncQueued; }
    bool homePending() const { return _homePending; }
    bool closedWhileRecording() const { return _closedWhileRecording; }

    // Whether this platform has the small window (replaceable; true here).
    std::function<bool()> supported = [] { return true; };

Q_SIGNALS:
    // Each exchange with the host has ended (tests wait on it).
    void settled();

private:
    bool _wanted() const;
    bool _recording() const;
    void _requestSync();
    [[nodiscard]] QCoro::Task<void> _sync();
    [[nodiscard]] QCoro::Task<void> _phoneLayout();
    [[nodiscard]] QCoro::Task<void> _frames(int count);
    [[nodiscard]] QCoro::Task<void> _frame();
    void _homeRequested();
    void _closed();
    void _recordingChanged();

    QPointer<QWidget> _view;
    HostChannels& _host;
    QPointer<MeetingLiveService> _live;
    QPointer<MeetingCaptureService> _capture;
    QList<QMetaObject::Connection> _connections;
    bool _entered = false;
    bool _busy = false;
    bool _homePending = false;
    bool _closedWhileRecording = false;
    bool _syncQueued = false;
    int _exitFailures = 0;
    AliveToken _alive;
};

// The small meeting window's operations on a widget's window (the main window), made through the
// widget so its own geometry and flags follow.
LinuxMeetingWindow::Window meetingWindowOver(QWidget* window);

} // namespace tolvik
