#pragma once

#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_dock_rules.h"
#include "models/calls/call_media.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class AppButton;
class CallCardLayout;
class CallControlButton;
class CallDock;
class CallDockReveal;
class CallFullscreenStage;
class CallPageNoticeLayer;

// The one body the call page draws.
enum class CallPageBody { black, outcome, preJoin, ringing, inCall, waiting };

// Everything the call page shows, as values.
struct CallPageShown
{
    CallPageBody body = CallPageBody::preJoin;
    QString title;
    // The pre-join body's status text.
    QString status;
    // The status bar: the ring's label until a remote person was seen, then the clock; the kind
    // ("Voice call", "Video call", "Meeting").
    QString statusLabel;
    QString kindLabel;
    // This user's network quality in the status bar; none before the media reported it.
    std::optional<CallNetworkQuality> quality;
    // This user shares a screen: the status line's "Sharing screen" chip.
    bool sharing = false;
    // The connection banner above the status bar (never in full screen).
    CallBannerKind banner = CallBannerKind::none;
    // "MM:SS" while the call runs; empty hides the clock.
    QString clock;
    // The in-call body's cards (stage and strip, or a grid).
    CallCardLayoutInputs layout;
    // The stage fills the page: no header, margins or dock (the dock floats in the stage).
    bool fullscreen = false;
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

// The call column painted from the theme: the status bar (title, status and kind, clock), the
// body of the phase (the cards while in the call), and the dock. In full screen the cards fill it
// and the dock floats in the full-screen stage's strip. The dock runs the callbacks it is given;
// the rest tells taps by signals, and the page binding acts on them.
class CallPageView : public QWidget
{
    Q_OBJECT

public:
    explicit CallPageView(QWidget* parent = nullptr);
    ~CallPageView() override;

    void setShown(CallPageShown shown);
    const CallPageShown& shown() const { return _shown; }

    // What the dock shows and does; hidden on the black body.
    void setDockInputs(CallDockInputs inputs);
    // The reveal the full-screen stage follows, held by the dock's hover, focus and menus; set
    // once by the page.
    void setDockReveal(CallDockReveal* reveal);

    CallDock* dock() const { return _dock; }
    CallControlButton* muteButton() const;
    CallControlButton* cameraButton() const;
    CallControlButton* leaveButton() const;
    CallCardLayout* cards() const { return _cards; }
    CallFullscreenStage* fullscreenStage() const { return _stage; }
    AppButton* startButton() const { return _start; }
    AppButton* minimizeButton() const { return _minimize; }
    AppButton* noticeButton() const { return _noticeOk; }
    AppButton* callAgainButton() const { return _callAgain; }
    AppButton* voiceMessageButton() const { return _voiceMessage; }

    // The knock toast's row under the header (the view takes it; nullptr removes the shown one).
    void setKnockRow(QWidget* row);
    QWidget* knockRow() const { return _knockRow; }

Q_SIGNALS:
    void fullscreenToggled();
    void pinRequested(const QString& identity);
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
    void placeFullscreen();
    QRectF bodyArea() const;
    double headerTop() const;

    CallPageShown _shown;
    CallDock* _dock;
    CallCardLayout* _cards;
    CallFullscreenStage* _stage = nullptr;
    AppButton* _start;
    AppButton* _minimize;
    AppButton* _noticeOk;
    AppButton* _callAgain;
    AppButton* _voiceMessage;
    QWidget* _knockRow = nullptr;
    CallPageNoticeLayer* _noticeLayer;
};

} // namespace tolvik
