#include "platform/linux/meeting_notices/meeting_notices_host.h"

#include "models/meeting_capture/meeting_card.h"
#include "platform/host_channels.h"
#include "platform/linux/meeting_notices/meeting_card_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

const QString kMeetingNoticesChannel = QStringLiteral("tolvik/meeting_notices");

} // namespace

MeetingNoticesHost::MeetingNoticesHost(HostChannels& channels) : _channels(channels), _recording(Json::object())
{
}

MeetingNoticesHost::~MeetingNoticesHost()
{
    if (_installed)
        _channels.removeHandler(kMeetingNoticesChannel);
}

void MeetingNoticesHost::install()
{
    _installed = true;
    QPointer<MeetingNoticesHost> self(this);
    _channels.setHandler(kMeetingNoticesChannel, [self](QString method, Json arguments) -> QCoro::Task<Json> {
        if (!self)
            co_return Json();
        co_return co_await self->handle(std::move(method), std::move(arguments));
    });
}

MeetingCardWindow* MeetingNoticesHost::window() const
{
    return _window && _window->isVisible() ? _window.get() : nullptr;
}

void MeetingNoticesHost::setPillSink(std::function<void(const Json& state)> sink)
{
    _pillSink = std::move(sink);
    if (_pillSink && !_recording.empty())
        _pillSink(_recording);
}

QCoro::Task<Json> MeetingNoticesHost::handle(QString method, Json arguments)
{
    if (method == u"showCard") {
        const std::optional<MeetingCard> card = MeetingCard::fromMap(arguments);
        if (!card)
            co_return Json();
        if (!_window) {
            _window = std::make_unique<MeetingCardWindow>();
            MeetingCardWindow* window = _window.get();
            connect(window, &MeetingCardWindow::actionChosen, this, [this, window](const QString& action) {
                tellApp(QStringLiteral("cardAction"), Json{{"cardId", window->card().id}, {"action", action}});
            });
            connect(window, &MeetingCardWindow::optionPicked, this,
                    [this, window](const QString& pick, const QString& option) {
                tellApp(QStringLiteral("cardPick"),
                        Json{{"cardId", window->card().id}, {"pick", pick}, {"option", option}});
            });
            connect(window, &MeetingCardWindow::dismissed, this, [this, window] {
                const QString id = window->card().id;
                closeWindow();
                tellApp(QStringLiteral("cardClosed"), Json{{"cardId", id}});
            });
        }
        _window->setCard(*card);
        _window->placeOnScreen();
        _window->show();
    } else if (method == u"closeCard") {
        if (_window && _window->isVisible() && JsonRead::text(arguments, "cardId") == _window->card().id)
            closeWindow();
    } else if (method == u"setRecording") {
        _recording = arguments.is_object() ? arguments : Json::object();
        if (_pillSink)
            _pillSink(_recording);
    }
    co_return Json();
}

void MeetingNoticesHost::closeWindow()
{
    if (!_window)
        return;
    _window->hide();
}

void MeetingNoticesHost::tellApp(QString method, Json arguments)
{
    spawn(
        [](HostChannels* channels, QString name, Json args) -> QCoro::Task<void> {
            co_await channels->callApp(kMeetingNoticesChannel, std::move(name), std::move(args));
        }(&_channels, std::move(method), std::move(arguments)),
        "meeting card click");
}

} // namespace tolvik
