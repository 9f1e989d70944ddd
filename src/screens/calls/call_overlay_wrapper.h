#pragma once

#include "core/calls/call_pill_anchor.h"
#include "providers/calls/call_overlay_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QResizeEvent;

namespace tolvik {

class CallPage;
class MinimizedCallBubble;
class MinimizedCallBubbleManager;
class MovableCallPill;
struct MinimizedCallBubbleInputs;

// Makes the page of the call the surface hosts (the wrapper parents it); nullptr when the
// call cannot be hosted now (nobody signed in).
using CallPageFactory = std::function<CallPage*(const CallStart& call, CallOverlayController& controller)>;

// The live-meeting pill's slot beside the call's: the recording pill of a live capture is drawn by
// the meeting host's own window, so the slot is an empty box of size zero whatever is recorded.
QWidget* liveMeetingPill(std::optional<PillAnchor> anchor, std::function<void(PillAnchor)> onAnchor,
                         QWidget* parent = nullptr);

// The bubble's inputs from what the controller holds now, in the overlay's order. The host answers
// the bubble's presses with the controller's callbacks and its camera with toggleVideoFromBubble.
MinimizedCallBubbleInputs minimizedCallBubbleInputs(CallOverlayController& controller);

// The window's call surface around its content: the call page over the whole window while the
// controller says full screen; while minimised the same page kept alive out of sight (no paint, no
// input) and the minimised call's bubble in a movable pill above the content; with no call only
// the content and the live-meeting slot. A new call replaces the page; minimising and restoring
// never do. Where the user dropped the pill is kept for the wrapper's life and shared with the
// live-meeting slot. It owns the window's `CallOverlayController`.
class CallOverlayWrapper : public QWidget
{
    Q_OBJECT

public:
    CallOverlayWrapper(QWidget* content, CallOverlayPorts ports, CallPageFactory pages, QWidget* parent = nullptr);
    ~CallOverlayWrapper() override;

    CallOverlayController& controller() const { return *_controller; }
    QWidget* content() const { return _content; }
    // The hosted call's page, shown or minimised; nullptr while none is hosted.
    CallPage* page() const;
    // The minimised call's pill and bubble; nullptr unless a call is minimised.
    MovableCallPill* pill() const;
    MinimizedCallBubble* bubble() const;
    // The live-meeting slot; nullptr while a call is up.
    QWidget* liveMeetingSlot() const;
    const std::optional<PillAnchor>& rememberedAnchor() const { return _pillAnchor; }
    // Ends the surface and drops the page at once (the account behind it goes away).
    void dropCall();

    // Where the window's composers are (their fields and buttons), in this wrapper's points: the
    // pill at rest keeps clear of them.
    QList<QRect> composerRects() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void placeChildren();
    void retirePage();
    void showPill();
    void dropPill();
    void showLiveMeetingSlot(bool shown);
    void rememberAnchor(PillAnchor anchor);
    void tellPill();

    QWidget* _content;
    CallOverlayController* _controller;
    std::unique_ptr<MinimizedCallBubbleManager> _bubbles;
    CallPageFactory _pages;
    QPointer<CallPage> _page;
    QString _pageKey;
    QPointer<MovableCallPill> _pill;
    QPointer<MinimizedCallBubble> _bubble;
    QPointer<QWidget> _liveMeeting;
    // Where the pill was last dropped; none: the window's default.
    std::optional<PillAnchor> _pillAnchor;
    bool _resettleDue = false;
};

} // namespace tolvik
