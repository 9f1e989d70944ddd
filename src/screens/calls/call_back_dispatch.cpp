#include "screens/calls/call_back_dispatch.h"

#include "widgets/routing/router_view.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

#include <utility>

namespace tolvik {

CallBackDispatch::CallBackDispatch(QWidget* page, std::function<RouterView*()> findRouter,
                                   std::function<bool()> handler)
    : QObject(page)
    , _page(page)
    , _findRouter(std::move(findRouter))
    , _handler(std::move(handler))
{
    if (!page)
        return;
    page->installEventFilter(this);
    // The Back button wherever it is pressed in the page: a child such as a text field takes
    // every press for itself, so it is caught before it gets there.
    qApp->installEventFilter(this);
    if (page->isVisible())
        QTimer::singleShot(0, this, &CallBackDispatch::attach);
}

CallBackDispatch::~CallBackDispatch()
{
    if (_detach)
        _detach();
}

bool CallBackDispatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _page && event->type() == QEvent::Show && !_detach)
        QTimer::singleShot(0, this, &CallBackDispatch::attach);
    if (event->type() == QEvent::MouseButtonPress && _detach && _page && _page->isVisible()
        && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == _page || _page->isAncestorOf(widget))) {
            back();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CallBackDispatch::attach()
{
    if (!_page || !_page->isVisible() || _detach)
        return;
    RouterView* router = _findRouter ? _findRouter() : nullptr;
    if (!router)
        return;
    _router = router;
    QPointer<CallBackDispatch> self(this);
    _detach = router->addBackHook([self] { return self && self->_handler && self->_handler(); });
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)}) {
        auto* shortcut = new QShortcut(keys, _page);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CallBackDispatch::back);
    }
}

void CallBackDispatch::back()
{
    if (_router)
        _router->handleBack();
}

} // namespace tolvik
