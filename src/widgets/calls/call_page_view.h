#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class AppButton;
class CallPageNoticeLayer;

// The one body the call page draws.
enum class CallPageBody { black, outcome, preJoin, ringing, inCall, waiting };

// One person's tile: name and avatar (initials until a photo is drawn here).
struct CallPageTile
{
    QString key;
    QString name;
    bool isLocal = false;
    bool muted = false;
    bool speaking = false;
    // Expected but not connected yet (drawn dimmed).
    bool connecting = false;

    bool operator==(const CallPageTile&) const = default;
};

// Everything the call page shows, as values.
struct CallPageShown
{
    CallPageBody body = CallPageBody::preJoin;
    QString title;
    QString status;
    // "MM:SS" while the call runs; empty hides the clock.
    QString clock;
    QList<CallPageTile> tiles;
    // The big line of the ringing, waiting and outcome bodies.
    QString headline;
    // The person the ringing and waiting bodies portray.
    QString portraitName;
    QString sessionId;
    bool canStartCall = false;
    // The outcome body offers "Call again" and a voice message; while one records, "Stop & send".
    bool canLeaveVoiceMessage = false;
    bool recordingVoiceMessage = false;
    bool muted = false;
    bool videoOff = true;
    // A "Connection Issue" style notice until dismissed.
    std::optional<std::pair<QString, QString>> notice;
    QString toast;

    bool operator==(const CallPageShown&) const = default;
};

// The call page painted from the theme: header with title, status and clock, the body of the
// phase (tiles in a grid while in the call), and the least dock (microphone, camera, leave).
// It tells taps by signals; the page binding acts on them.
class CallPageView : public QWidget
{
    Q_OBJECT

public:
    explicit CallPageView(QWidget* parent = nullptr);
    ~CallPageView() override;

    void setShown(CallPageShown shown);
    const CallPageShown& shown() const { return _shown; }

    // The tile rectangles of the in-call grid for `count` tiles in `area` (two columns from two
    // tiles, three from five), each 16:10 at most.
    static QList<QRectF> tileRects(const QRectF& area, int count);

    AppButton* muteButton() const { return _mute; }
    AppButton* cameraButton() const { return _camera; }
    AppButton* leaveButton() const { return _leave; }
    AppButton* startButton() const { return _start; }
    AppButton* minimizeButton() const { return _minimize; }
    AppButton* noticeButton() const { return _noticeOk; }
    AppButton* callAgainButton() const { return _callAgain; }
    AppButton* voiceMessageButton() const { return _voiceMessage; }

    // The knock toast's row under the header (the view takes it; nullptr removes the shown one).
    void setKnockRow(QWidget* row);
    QWidget* knockRow() const { return _knockRow; }

Q_SIGNALS:
    void muteToggled();
    void cameraToggled();
    void leaveRequested();
    void startCallRequested();
    void minimizeRequested();
    void noticeDismissed();
    void callAgainRequested();
    void voiceMessageRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QRectF bodyArea() const;

    CallPageShown _shown;
    AppButton* _mute;
    AppButton* _camera;
    AppButton* _leave;
    AppButton* _start;
    AppButton* _minimize;
    AppButton* _noticeOk;
    AppButton* _callAgain;
    AppButton* _voiceMessage;
    QWidget* _knockRow = nullptr;
    CallPageNoticeLayer* _noticeLayer;
};

} // namespace tolvik
