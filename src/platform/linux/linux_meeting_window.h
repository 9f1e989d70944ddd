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

    // `window` is asked at each call (the main window's, once it has one).
    LinuxMeetingWindow(HostChannels& channels, std::function<QWindow*()> window, QObject* parent = nullptr);
    ~LinuxMeetingWindow() override;

    bool isSmall() const { return _small; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool enter();
    bool exit();
    bool reveal();

    HostChannels& _channels;
    std::function<QWindow*()> _windowOf;
    QPointer<QWindow> _window;
    bool _small = false;
    QRect _savedGeometry;
    Qt::WindowFlags _savedFlags;
    Qt::WindowStates _savedStates;
};

} // namespace tolvik
