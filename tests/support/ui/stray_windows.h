#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <initializer_list>

namespace tolvik::test {

// Names each widget shown as a window of its own while it lives: a block shown
// before it has a parent flashes up as one on a desktop and takes the focus.
// Popups, tooltips, dialogs and the given hosts are windows on purpose.
class StrayWindows final : public QObject
{
public:
    explicit StrayWindows(std::initializer_list<const QWidget*> hosts = {}) : _hosts(hosts)
    {
        qApp->installEventFilter(this);
    }
    ~StrayWindows() override { qApp->removeEventFilter(this); }

    void allow(const QWidget* host) { _hosts.append(host); }
    QStringList taken() const { return _taken; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Dialog
            && !_hosts.contains(widget))
            _taken << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        return false;
    }

private:
    QList<const QWidget*> _hosts;
    QStringList _taken;
};

} // namespace tolvik::test
