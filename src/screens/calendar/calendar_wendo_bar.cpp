#include "screens/calendar/calendar_wendo_bar.h"

#include "providers/ask_wendo/ask_wendo.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/assistant/ask_wendo_in_room.h"
#include "screens/shell/wendo_bar_panel_deps.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/wendo_bar/wendo_control_panel.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace tolvik {

CalendarWendoCalls CalendarWendoCalls::forWindow(StateContainer& state, QWidget* context)
{
    CalendarWendoCalls calls;
    StateContainer* container = &state;
    calls.homeRoom = [container]() -> QCoro::Task<std::optional<ChatRoom>> {
        AssistantHomeRoomNotifier& home = container->read(assistantHomeRoomProvider);
        if (home.state())
            co_return home.state();
        QPointer<AssistantHomeRoomNotifier> guard(&home);
        co_await home.reload();
        co_return guard ? guard->state() : std::nullopt;
    };
    calls.send = [container](ChatRoom room, QString prompt, std::function<bool()> same) -> QCoro::Task<void> {
        co_await sendPromptToWendo(*container, std::move(room), std::move(prompt), std::move(same));
    };
    QPointer<QWidget> where(context);
    calls.openRoom = [container, where](const ChatRoom& room) {
        spawn(openWendoThreadById(where, *container, room.id), "calendar wendo bar open");
    };
    calls.accountCheck = [container] { return tolvik::accountCheck(*container); };
    calls.notify = [where](const QString& text) {
        if (SnackBarHost* host = where ? SnackBarHost::forWidget(where) : nullptr) {
            SnackBarRequest request;
            request.text = text;
            request.durationMs = 4000;
            host->show(std::move(request));
        }
    };
    return calls;
}

CalendarWendoBar::CalendarWendoBar(StateContainer& state, CalendarWendoCalls calls, QWidget* parent)
    : QWidget(parent), _calls(std::move(calls)), _panel(nullptr)
{
    setObjectName(QStringLiteral("calendarWendoBar"));
    WendoControlPanelInputs inputs;
    inputs.onOpen = [this] { open(); };
    inputs.onSubmit = [this](const QString& text) { return submit(text); };
    inputs.keepsInArea = true;
    _panel = new WendoControlPanel(std::move(inputs), wendoControlPanelDepsForWindow(state), this);
    setMinimumHeight(_panel->sizeHint().height());
    // The pill grows while it is written in: the footer grows with it rather than cutting it.
    _panel->installEventFilter(this);
}

bool CalendarWendoBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _panel && event->type() == QEvent::Resize)
        setMinimumHeight(std::max(_panel->height(), _panel->sizeHint().height()));
    return QWidget::eventFilter(watched, event);
}

CalendarWendoBar::~CalendarWendoBar() = default;

void CalendarWendoBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _panel->placeIn(rect());
}

void CalendarWendoBar::setSending(bool sending)
{
    _sending = sending;
    WendoControlPanelInputs inputs = _panel->inputs();
    inputs.sending = sending;
    _panel->setInputs(std::move(inputs));
}

void CalendarWendoBar::open()
{
    if (!_calls.homeRoom)
        return;
    spawn(
        [](QPointer<CalendarWendoBar> self, CalendarWendoCalls calls) -> QCoro::Task<void> {
            const std::optional<ChatRoom> room = co_await calls.homeRoom();
            if (self && room && calls.openRoom)
                calls.openRoom(*room);
        }(QPointer<CalendarWendoBar>(this), _calls),
        "calendar wendo bar home room");
}

bool CalendarWendoBar::submit(const QString& text)
{
    if (_sending)
        return false;
    setSending(true);
    spawn(send(QPointer<CalendarWendoBar>(this), _calls, text + QStringLiteral("\n\n") + draftContext(_draft)),
          "calendar wendo bar send");
    return true;
}

QCoro::Task<void> CalendarWendoBar::send(QPointer<CalendarWendoBar> self, CalendarWendoCalls calls, QString prompt)
{
    const std::function<bool()> same = calls.accountCheck ? calls.accountCheck() : std::function<bool()>([] { return true; });
    bool sent = false;
    try {
        std::optional<ChatRoom> room;
        if (calls.homeRoom)
            room = co_await calls.homeRoom();
        if (room && calls.send) {
            co_await calls.send(*room, std::move(prompt), same);
            sent = true;
        }
    } catch (const std::exception&) {
        // Every failure reads the same to the user; the draft stays as it is.
        sent = false;
    }
    if (same() && calls.notify) {
        if (sent && self)
            calls.notify(QString::fromUtf8(kSentText));
        else if (!sent)
            calls.notify(QString::fromUtf8(kFailedText));
    }
    if (!self)
        co_return;
    self->setSending(false);
    if (sent && same())
        Q_EMIT self->closeRequested();
}

} // namespace tolvik
