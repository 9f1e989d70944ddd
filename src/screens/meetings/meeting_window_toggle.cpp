#include "screens/meetings/meeting_window_toggle.h"

#include "widgets/ui/controls/app_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

namespace tolvik {

namespace {

constexpr char32_t kMeetingWindowToggleGlyph = 0xE0B9; // external-link

} // namespace

MeetingWindowToggle::MeetingWindowToggle(QString roomId, std::optional<QString> threadId, MeetingWindowControls controls,
                                         QWidget* parent)
    : QWidget(parent), _roomId(std::move(roomId)), _threadId(std::move(threadId)), _controls(std::move(controls))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _button = new AppIconButton(kMeetingWindowToggleGlyph, QString(), this);
    layout->addWidget(_button);
    connect(_button, &AppInteraction::tapped, this, [this] { tapped(); });
    if (_controls.follow) {
        const QPointer<MeetingWindowToggle> self(this);
        _unfollow = _controls.follow([self] {
            if (self)
                self->refresh();
        });
    }
    refresh();
}

MeetingWindowToggle::~MeetingWindowToggle()
{
    if (_unfollow)
        _unfollow();
}

void MeetingWindowToggle::setTarget(QString roomId, std::optional<QString> threadId)
{
    if (roomId == _roomId && threadId == _threadId)
        return;
    _roomId = std::move(roomId);
    _threadId = std::move(threadId);
    refresh();
}

void MeetingWindowToggle::refresh()
{
    watchWindow();
    const bool shows = _controls.showsHome && _controls.showsHome(_roomId, _threadId);
    const bool recording = _controls.recordingIn && _controls.recordingIn(_roomId, _threadId);
    const bool small = _controls.smallWindow && _controls.smallWindow();
    const bool wide = window()->width() >= kMinimumWindowWidth;
    _mode = shows ? Mode::fullApp : (recording && !small && wide ? Mode::small : Mode::none);
    if (_mode == Mode::fullApp) {
        _button->setObjectName(QStringLiteral("meeting-window-full-app"));
        _button->setTooltip(QStringLiteral("Open in the full app"));
    } else if (_mode == Mode::small) {
        _button->setObjectName(QStringLiteral("meeting-window-small"));
        _button->setTooltip(QStringLiteral("Open in a small window"));
    }
    setVisible(_mode != Mode::none);
}

void MeetingWindowToggle::tapped()
{
    if (_mode == Mode::fullApp && _controls.openInFullApp)
        _controls.openInFullApp();
    else if (_mode == Mode::small && _controls.openInSmallWindow)
        _controls.openInSmallWindow();
}

void MeetingWindowToggle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
}

void MeetingWindowToggle::watchWindow()
{
    QWidget* top = window();
    if (top == _watchedWindow || top == this)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    top->installEventFilter(this);
}

bool MeetingWindowToggle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
