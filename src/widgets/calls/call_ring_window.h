#pragma once

#include "floating_window/floating_card_window.h"

#include <QString>

namespace tolvik {

class PersonAvatar;

// What the ring window shows of one ring.
struct CallRingWindowInputs
{
    QString callKey;
    // "[Label] Caller • Title" as the ring layer builds it.
    QString displayName;
    QString callerName;
    QString callerId;
    QString avatarUrl;
    bool video = false;
};

// Our own ring outside the main window: a small floating card at the top right of the primary
// screen, with the caller, the call's line and Decline / Accept (and Accept with video for a video
// call). It only tells what the user chose.
class CallRingWindow : public FloatingCardWindow
{
    Q_OBJECT
public:
    explicit CallRingWindow(QWidget* parent = nullptr);
    void setRing(const CallRingWindowInputs& inputs);
    const CallRingWindowInputs& ring() const { return _inputs; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void acceptRequested(bool withVideo);
    void declineRequested();

private:
    CallRingWindowInputs _inputs;
    PersonAvatar* _avatar;
    QWidget* _acceptVideo;
};

} // namespace tolvik
