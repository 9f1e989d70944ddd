#include "widgets/layout/window_manager.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace tolvik {

namespace {
constexpr const char* kWindowManagerProperty = "tolvikWindowManager";
}

WindowManager::WindowManager(QObject* parent) : QObject(parent) {}

WindowManager::~WindowManager() = default;

void WindowManager::toggleMaximized()
{
    if (isMaximized())
        restore();
    else
        maximize();
}

WindowManager* WindowManager::forWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QWidget* window = widget->window();
    const QVariant value = window->property(kWindowManagerProperty);
    return qobject_cast<WindowManager*>(value.value<QObject*>());
}

void WindowManager::attach(QWidget* window, WindowManager* manager)
{
    window->setProperty(kWindowManagerProperty, QVariant::fromValue<QObject*>(manager));
}

FramelessWindowManager::FramelessWindowManager(QWidget* window) : WindowManager(window), _window(window)
{
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    _fullScreen = window->isFullScreen();
    _maximized = window->isMaximized();
    window->installEventFilter(this);
    attach(window, this);
}

FramelessWindowManager::~FramelessWindowManager()
{
    if (_window)
        attach(_window, nullptr);
}

bool FramelessWindowManager::isFullScreen() const
{
    return _window && _window->isFullScreen();
}

bool FramelessWindowManager::isMaximized() const
{
    return _window && _window->isMaximized();
}

void FramelessWindowManager::maximize()
{
    if (_window)
        _window->showMaximized();
}

void FramelessWindowManager::restore()
{
    if (_window)
        _window->showNormal();
}

void FramelessWindowManager::startDrag()
{
    if (_window && _window->windowHandle())
        _window->windowHandle()->startSystemMove();
}

void FramelessWindowManager::minimize()
{
    if (_window)
        _window->showMinimized();
}

void FramelessWindowManager::closeWindow()
{
    if (_window)
        _window->close();
}

bool FramelessWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::WindowStateChange) {
        const bool full = _window->isFullScreen();
        const bool max = _window->isMaximized();
        if (full != _fullScreen) {
            _fullScreen = full;
            Q_EMIT fullScreenChanged(full);
        }
        if (max != _maximized) {
            _maximized = max;
            Q_EMIT maximizedChanged(max);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
