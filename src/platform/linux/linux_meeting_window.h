#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWindow>

#include <functional>

namespace tolvik {

class HostChannels;

// This platform's host of "tolvik/meeting_window": "enter" keeps the main window's place, size and
// flags and turns it into a small window that stays on top; "exit" gives them back; "reveal" raises
// and activates it. Closing the small window tells the app "closed" instead of closing it.
// Staying on top and activation are honoured on X11 and best effort on Wayland.
class LinuxMeetingWindow final : public QObject
{
public:
    static inline const QString kChannel = QStringLiteral("tolvik/meeting_window");
    static constexpr QSize kSmallSize{390, 700};
    // Set on the window while it is small, so nothing keeps its small size as its placement.
    static constexpr const char* kSmallProperty = "tolvik.meetingWindow";

    // What it does to the window, so a window made by a widget is changed through its widget.
    struct Window
    {
        std::function<QWindow*()> handle; // where the window manager's close arrives; null: none yet
        std::function<QRect()> geometry;
        std::function<void(const QRect&)> setGeometry;
        std::function<Qt::WindowFlags()> flags;
        std::function<void(Qt::WindowFlags)> setFlags; // leaves the window shown
        // Above the other windows or not, as the floating-window layer makes it; leaves it shown.
        std::function<void(bool)> setOnTop;
        std::function<Qt::WindowStates()> states;
        std::function<void(Qt::WindowStates)> setStates;
        std::function<void()> raise; // shows, raises and activates it
    };

    LinuxMeetingWindow(HostChannels& channels, Window window, QObject* parent = nullptr);
    ~LinuxMeetingWindow() override;

    bool isSmall() const { return _small; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool enter();
    bool exit();
    bool reveal();

    HostChannels& _channels;
    Window _ops;
    QPointer<QWindow> _window;
    bool _small = false;
    QRect _savedGeometry;
    Qt::WindowFlags _savedFlags;
    Qt::WindowStates _savedStates;
};

} // namespace tolvik
