#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class RouterView;

// Hands the app's back action to the call page first while the page is on screen: after the
// page's first frame it hooks the router found then, ahead of the router's own back, and takes
// Alt+Left, the Back key and the mouse Back button inside the page (the router's keys do not
// reach into the call surface over it) to the same back. Without a router nothing is attached.
class CallBackDispatch : public QObject
{
    Q_OBJECT

public:
    // `handler` unwinds one step of the page and says whether it did.
    CallBackDispatch(QWidget* page, std::function<RouterView*()> findRouter, std::function<bool()> handler);
    ~CallBackDispatch() override;

    bool attached() const { return static_cast<bool>(_detach); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void back();

    QPointer<QWidget> _page;
    std::function<RouterView*()> _findRouter;
    std::function<bool()> _handler;
    QPointer<RouterView> _router;
    std::function<void()> _detach;
};

} // namespace tolvik
