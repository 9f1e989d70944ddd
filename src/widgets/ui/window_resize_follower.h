#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tolvik {

// Calls back when the window holding `owner` is resized. Controls whose look
// depends on the window's width (not their own) use it; follow() re-targets
// the window after the owner is re-parented, so call it from showEvent.
class WindowResizeFollower final : public QObject
{
public:
    WindowResizeFollower(QWidget* owner, std::function<void()> onResize);

    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _owner;
    std::function<void()> _onResize;
    QPointer<QWidget> _window;
};

} // namespace tolvik
