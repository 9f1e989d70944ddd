#pragma once

#include "services/calls/call_overlay_controller.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QResizeEvent;

namespace tolvik {

class CallPage;
class CallPagePill;

// Makes the page of the call the surface hosts (the wrapper parents it); nullptr when the
// call cannot be hosted now (nobody signed in).
using CallPageFactory = std::function<CallPage*(const CallStart& call, CallOverlayController& controller)>;

// The window's call surface around its content: the call page over the whole window while the
// controller says full screen; while minimised the same page kept alive out of sight and the
// pill in the corner; nothing over the content otherwise. A new call replaces the page; minimising
// and restoring never do. It owns the window's `CallOverlayController`.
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
    CallPagePill* pill() const { return _pill; }
    // Ends the surface and drops the page at once (the account behind it goes away).
    void dropCall();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void placeChildren();
    void retirePage();
    void tellPill();

    QWidget* _content;
    CallOverlayController* _controller;
    CallPageFactory _pages;
    QPointer<CallPage> _page;
    QString _pageKey;
    CallPagePill* _pill;
    // Where the pill was dragged to; none: its corner.
    std::optional<QPoint> _pillAnchor;
};

} // namespace tolvik
