#include "widgets/common/stays_above.h"

#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tolvik {

namespace {

constexpr const char* kStaysAboveMark = "tolvikStacksAbove";

// Watches the kept widget's parent for children it gains and its siblings for raises, and puts
// the widget back on top. Its own raise is a no-op once it is there, so this never loops.
class StaysAboveWatch final : public QObject
{
public:
    explicit StaysAboveWatch(QWidget& widget) : QObject(&widget), _widget(&widget)
    {
        widget.installEventFilter(this);
        watchParent();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == _parent.data()) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType() && child != _widget.data()) {
                    child->installEventFilter(this);
                    keepOnTop();
                }
            }
            break;
        case QEvent::ZOrderChange:
        case QEvent::ShowToParent:
            if (watched != _parent.data())
                keepOnTop();
            break;
        case QEvent::ParentChange:
            if (watched == _widget.data())
                watchParent();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchParent()
    {
        if (_parent)
            _parent->removeEventFilter(this);
        _parent = _widget ? _widget->parentWidget() : nullptr;
        if (!_parent)
            return;
        _parent->installEventFilter(this);
        for (QObject* child : _parent->children())
            if (child->isWidgetType() && child != _widget.data())
                child->installEventFilter(this);
        keepOnTop();
    }

    void keepOnTop()
    {
        QWidget* widget = _widget.data();
        if (!widget || !_parent || widget->parentWidget() != _parent.data() || widget->isHidden())
            return;
        // The topmost sibling that is neither a window nor marked must be the widget; two kept
        // widgets leave each other be rather than take turns on top.
        const QObjectList& children = _parent->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (!(*it)->isWidgetType())
                continue;
            auto* sibling = static_cast<QWidget*>(*it);
            if (sibling == widget)
                return;
            if (!sibling->isWindow() && !stacksAboveSiblings(*sibling))
                break;
        }
        widget->raise();
    }

    QPointer<QWidget> _widget;
    QPointer<QWidget> _parent;
};

} // namespace

void keepAboveSiblings(QWidget& widget)
{
    if (widget.property(kStaysAboveMark).toInt() == 2)
        return;
    widget.setProperty(kStaysAboveMark, 2);
    new StaysAboveWatch(widget);
}

void markStacksAbove(QWidget& widget)
{
    widget.setProperty(kStaysAboveMark, 1);
}

bool stacksAboveSiblings(const QWidget& widget)
{
    return widget.property(kStaysAboveMark).toInt() > 0;
}

} // namespace tolvik
