#pragma once

#include <QString>
#include <QWidget>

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

// Our own ring outside the main window: a small frameless top-level window that stays on top,
// with the caller, the call's line and Decline / Accept (and Accept with video for a video
// call). It only tells what the user chose.
class CallRingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CallRingWindow(QWidget* parent = nullptr);
    void setRing(const CallRingWindowInputs& inputs);
    const CallRingWindowInputs& ring() const { return _inputs; }
    // Places itself at the top-right of the primary screen.
    void placeOnScreen();
    QSize sizeHint() const override;

Q_SIGNALS:
    void acceptRequested(bool withVideo);
    void declineRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CallRingWindowInputs _inputs;
    PersonAvatar* _avatar;
    QWidget* _acceptVideo;
    QPoint _dragFrom;
};

} // namespace tolvik
