#include "platform/linux/meeting_notices/meeting_notices_host.h"

#include "models/meeting_capture/meeting_card.h"
#include "platform/host_channels.h"
#include "platform/linux/meeting_notices/meeting_card_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tolvik {

namespace {

const QString kMeetingNoticesChannel = QStringLiteral("tolvik/meeting_notices");

} // namespace

MeetingNoticesHost::MeetingNoticesHost(HostChannels& channels) : _channels(channels), _recording(Json::object())
{
}

MeetingNoticesHost::~MeetingNoticesHost()
{
    // The card window's last events pass this filter: it stops filtering, and the window goes,
    // while the recording state it reads is still here (members go after this body).
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    _window.reset();
    if (_installed)
        _channels.removeHandler(kMeetingNoticesChannel);
}

void MeetingNoticesHost::install()
{
    _installed = true;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::commitDataRequest, this, &MeetingNoticesHost::commitData, Qt::DirectConnection);
    }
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

bool MeetingNoticesHost::recording() const
{
    const auto found = _recording.find("recording");
    return found != _recording.end() && found->is_boolean() && found->get<bool>();
}

bool MeetingNoticesHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !recording() || _quitAnswered)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || window->objectName() != QLatin1String("mainWindow"))
        return false;
    event->ignore();
    holdClose(window);
    return true;
}

void MeetingNoticesHost::holdClose(QWidget* window)
{
    if (std::exchange(_holdingQuit, true))
        return;
    // Whichever comes first, the app's answer or the limit, lets the close go on once.
    auto done = std::make_shared<bool>(false);
    const QPointer<QWidget> target(window);
    const QPointer<MeetingNoticesHost> self(this);
    const auto finish = [self, target, done] {
        if (std::exchange(*done, true) || !self)
            return;
        self->_holdingQuit = false;
        self->_quitAnswered = true;
        if (target)
            target->close();
        self->_quitAnswered = false;
    };
    QTimer::singleShot(kQuitHoldMs, this, finish);
    spawn(
        [](HostChannels* channels, std::function<void()> then) -> QCoro::Task<void> {
            co_await channels->callApp(kMeetingNoticesChannel, QStringLiteral("quitRequested"), Json::object());
            then();
        }(&_channels, finish),
        "quit while recording");
}

void MeetingNoticesHost::commitData(QSessionManager& manager)
{
    Q_UNUSED(manager);
    if (!recording())
        return;
    // The session ends when this returns: the recording is stopped and sent first, within the limit.
    QEventLoop waiting;
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(kQuitHoldMs, &waiting, &QEventLoop::quit);
    spawn(
        [](HostChannels* channels, QPointer<QEventLoop> loop, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            co_await channels->callApp(kMeetingNoticesChannel, QStringLiteral("quitRequested"), Json::object());
            *finished = true;
            if (loop)
                loop->quit();
        }(&_channels, QPointer<QEventLoop>(&waiting), done),
        "session end while recording");
    if (!*done)
        waiting.exec();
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
