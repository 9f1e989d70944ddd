#pragma once

#include "providers/meetings/meeting_window_controls.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppIconButton;

// The header button that moves a recorded meeting between the full app and the small meeting
// window: "Open in the full app" while the small window shows this room and thread; "Open in a
// small window" while a recording of it is live, the small window is off and the window is at
// least 768 points wide; nothing otherwise.
class MeetingWindowToggle final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWindowWidth = 768;
    enum class Mode { none, fullApp, small };

    MeetingWindowToggle(QString roomId, std::optional<QString> threadId, MeetingWindowControls controls,
                        QWidget* parent = nullptr);
    ~MeetingWindowToggle() override;

    Mode mode() const { return _mode; }
    AppIconButton* button() const { return _button; }
    // Another room (or thread) of the same header; reads the controls again.
    void setTarget(QString roomId, std::optional<QString> threadId);
    // Reads the controls again (they tell of their changes; the window's width is checked on resize).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tapped();
    void watchWindow();

    QString _roomId;
    std::optional<QString> _threadId;
    MeetingWindowControls _controls;
    std::function<void()> _unfollow;
    AppIconButton* _button = nullptr;
    QPointer<QWidget> _watchedWindow;
    Mode _mode = Mode::none;
};

} // namespace tolvik
