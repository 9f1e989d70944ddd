#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvik {

// What the shell needs of the desktop's window management for a window
// without a title bar: full screen and its changes, dragging the window from
// a view, maximise and restore. One per top-level window.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    ~WindowManager() override;

    virtual bool isFullScreen() const = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    // Starts a window move with the pointer that is down now.
    virtual void startDrag() = 0;

    void toggleMaximized();

    // The manager attached to the window holding `widget`, or nullptr.
    static WindowManager* forWidget(const QWidget* widget);
    static void attach(QWidget* window, WindowManager* manager);

Q_SIGNALS:
    void fullScreenChanged(bool fullScreen);
    void maximizedChanged(bool maximized);

protected:
    explicit WindowManager(QObject* parent = nullptr);
};

// The Linux form: hides the window's title bar (frameless) and drives moves
// and state through the QWindow of the window. Window buttons are ours
// (`WindowButtons`).
class FramelessWindowManager final : public WindowManager
{
public:
    // Makes `window` frameless and attaches itself to it.
    explicit FramelessWindowManager(QWidget* window);
    ~FramelessWindowManager() override;

    bool isFullScreen() const override;
    bool isMaximized() const override;
    void maximize() override;
    void restore() override;
    void startDrag() override;

    void minimize();
    void closeWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _window;
    bool _fullScreen = false;
    bool _maximized = false;
};

} // namespace tolvik
