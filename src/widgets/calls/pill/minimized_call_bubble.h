#pragma once

#include "core/calls/call_roster.h"
#include "models/chat/messages/chat_enums.h"
#include "widgets/ui/motion/app_transition.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class CallControlButton;
class CallMediaEngine;
class CallPillBar;

// What the minimised call is drawn from, in the order the overlay gives it; its presses are the
// bubble's signals (tap, mute, end, camera) in the same order.
struct MinimizedCallBubbleInputs
{
    QString chatName;
    CallType callType = CallType::voice;
    bool muted = false;
    QString callDuration = QStringLiteral("00:00");
    std::shared_ptr<CallMediaEngine> mediaEngine;
    QString sessionId;
    CallTiles remoteParticipants;
    std::optional<int> participantCount;
    bool localVideoOff = true;
    bool localScreenSharing = false;
    // Says "Reconnecting..." while the call's media gets its link back.
    bool reconnecting = false;
};

// The minimised call in its one-line bar form: the live dot, the call's name over its clock and
// facts, and the expand and end buttons. It scales in from nothing over 200 ms (ease-out) when it
// first shows; a change of inputs redraws it in place.
class MinimizedCallBubble : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAppearMs = 200;

    explicit MinimizedCallBubble(MinimizedCallBubbleInputs inputs, QWidget* parent = nullptr);
    ~MinimizedCallBubble() override;

    void setInputs(MinimizedCallBubbleInputs inputs);
    const MinimizedCallBubbleInputs& inputs() const { return _inputs; }
    CallPillBar* bar() const { return _bar; }
    CallControlButton* expandButton() const { return _expand; }
    CallControlButton* endButton() const { return _end; }
    // The appearance scale, 0 to 1 along the ease-out curve.
    double scale() const;
    bool appearing() const { return _appear.isRunning(); }
    // Shows it at full size now (a still picture of it, where no time passes).
    void finishAppearing();

Q_SIGNALS:
    // Expand, or a tap anywhere else on the bar.
    void tapped();
    void toggleMuteRequested();
    void endRequested();
    void toggleVideoRequested();

public:

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    MinimizedCallBubbleInputs _inputs;
    CallPillBar* _bar = nullptr;
    CallControlButton* _expand = nullptr;
    CallControlButton* _end = nullptr;
    QString _shownSignature;
    AppTransition _appear;
};

} // namespace tolvik
