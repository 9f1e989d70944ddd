#include "screens/time_tracking/tracker_screen.h"

#include "providers/time_tracking/tracker_main_actions.h"
#include "screens/chat_list/chat_detail_page.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/time_tracking/tracker_wendo_drawer.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kTrackerScreenUnreachable = QStringLiteral("Couldn't reach Tolvik. Try again.");

QList<TaskLinkOption> trackerTaskOptions(const Json& answer)
{
    const Json* list = answer.is_array() ? &answer : JsonRead::field(answer, "tasks");
    QList<TaskLinkOption> options;
    if (!list || !list->is_array())
        return options;
    for (const Json& item : *list)
        if (item.is_object())
            options.append(taskLinkOptionFromJson(item));
    return options;
}

} // namespace

TrackerScreen::TrackerScreen(TrackerScreenChannel channel, QWidget* list, QWidget* parent)
    : QWidget(parent), _channel(std::move(channel)), _list(list), _alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("tracker-screen"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (!_list)
        _list = new QWidget(this);
    _list->setParent(this);
    _column->addWidget(_list);

    TrackerWendoDrawerCallbacks callbacks;
    QPointer<TrackerScreen> self(this);
    // Plain lambdas over static coroutines: nothing a suspended request reads lives in a closure.
    callbacks.onToggle = [self](bool open) {
        if (self)
            self->setDrawerOpen(open);
    };
    callbacks.onAsk = [self](QString text, QList<TrackerChip> chips) { return askVia(self, std::move(text), std::move(chips)); };
    callbacks.onSearch = [self](QString query) { return searchVia(self, std::move(query)); };
    callbacks.onDecide = [self](TrackerWendoLine line, TrackerWendoAction action) {
        return decideVia(self, std::move(line), std::move(action));
    };
    callbacks.onRead = [self](Instant at) {
        if (self && self->_channel.send)
            spawn(markReadVia(self->_channel.send, at), "tracker: mark read");
    };
    _drawer = new TrackerWendoDrawer(std::move(callbacks), this);
    _column->addWidget(_drawer);
    render();
}

QCoro::Task<bool> TrackerScreen::askVia(QPointer<TrackerScreen> self, QString text, QList<TrackerChip> chips)
{
    if (!self)
        co_return false;
    Json sent = Json::array();
    for (const TrackerChip& chip : chips)
        sent.push_back(chip.toJson());
    // Built before the await: GCC cannot keep string literals' arrays in a coroutine frame.
    const QString key = QString::fromLatin1("wendo");
    const QString action = QString::fromLatin1("ask_wendo");
    Json args{{"text", text.toStdString()}, {"chips", sent}};
    const std::optional<Json> answer = co_await self->runAction(key, action, std::move(args));
    co_return answer.has_value();
}

QCoro::Task<QList<TaskLinkOption>> TrackerScreen::searchVia(QPointer<TrackerScreen> self, QString query)
{
    if (!self || !self->_channel.send)
        co_return QList<TaskLinkOption>{};
    const auto send = self->_channel.send;
    const QString action = QString::fromLatin1("search_tasks");
    Json args{{"query", query.toStdString()}};
    const Json answer = co_await send(action, std::move(args));
    co_return trackerTaskOptions(answer);
}

QCoro::Task<void> TrackerScreen::decideVia(QPointer<TrackerScreen> self, TrackerWendoLine line, TrackerWendoAction action)
{
    if (!self)
        co_return;
    const QString key = QString::fromLatin1("card:") + action.approvalId;
    const QString name = QString::fromLatin1("decide_card");
    Json args{{"approval_id", action.approvalId.toStdString()},
              {"approve", action.approve},
              {"message_id", line.id.toStdString()}};
    co_await self->runAction(key, name, std::move(args));
}

QCoro::Task<void> TrackerScreen::markReadVia(std::function<QCoro::Task<Json>(QString, Json)> send, Instant at)
{
    try {
        const QString action = QString::fromLatin1("mark_wendo_read");
        Json args{{"up_to", formatWireTime(at).toStdString()}};
        co_await send(action, std::move(args));
    } catch (...) {
        // Ignored: the drawer reports the next answer's time again.
        logCaughtFailure(logCategory("time_tracking"), "marking the assistant drawer read", QtDebugMsg);
    }
}

TrackerScreen::~TrackerScreen()
{
    *_alive = false;
}

void TrackerScreen::setView(const Json& view)
{
    _lines.clear();
    if (const Json* lines = JsonRead::field(view, "wendo"); lines && lines->is_array())
        for (const Json& item : *lines)
            if (item.is_object())
                _lines.append(TrackerWendoLine::fromJson(item));
    _working = JsonRead::boolean(view, "wendo_working").value_or(false);
    _threadId = JsonRead::text(view, "wendo_thread_id");
    if (_threadId && _threadId->isEmpty())
        _threadId.reset();
    const std::optional<QString> readAt = JsonRead::text(view, "wendo_read_at");
    _readAt = readAt ? parseIsoLenient(*readAt) : std::nullopt;
    render();
}

void TrackerScreen::setDrawerOpen(bool open)
{
    if (_open == open)
        return;
    _open = open;
    render();
}

void TrackerScreen::rowClicked(const TrackerChip& chip)
{
    setDrawerOpen(true);
    // After the frame that opened the drawer, so its composer is there to take the reference.
    QPointer<TrackerWendoDrawer> drawer(_drawer);
    QTimer::singleShot(0, this, [drawer, chip] {
        if (drawer)
            drawer->insert(chip);
    });
}

void TrackerScreen::render()
{
    _column->setStretchFactor(_list, _open ? 2 : 1);
    _column->setStretchFactor(_drawer, _open ? 3 : 0);
    TrackerWendoDrawerInputs inputs;
    inputs.lines = _lines;
    inputs.working = _working;
    inputs.open = _open;
    inputs.readAt = _readAt;
    if (_threadId) {
        QPointer<TrackerScreen> self(this);
        const QString location = ChatDetailPage::location(*_threadId);
        inputs.onOpenThread = [self, location] {
            if (self)
                spawn(self->runAction(QStringLiteral("open-thread"), QStringLiteral("open-thread"),
                                      Json{{"location", location.toStdString()}}),
                      "tracker: open thread");
        };
    }
    _drawer->setInputs(std::move(inputs));
}

QCoro::Task<std::optional<Json>> TrackerScreen::runAction(QString busyKey, QString action, Json args)
{
    if (_busy.contains(busyKey) || !_channel.send)
        co_return std::nullopt;
    _busy.insert(busyKey);
    std::shared_ptr<bool> alive = _alive;
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await _channel.send(action, std::move(args));
    } catch (const TrackerActionFailed& refused) {
        failure = refused.message();
    } catch (...) {
        failure = kTrackerScreenUnreachable;
    }
    if (!*alive)
        co_return answer;
    _busy.remove(busyKey);
    if (!failure.isEmpty())
        snack(failure);
    co_return answer;
}

void TrackerScreen::snack(const QString& text)
{
    if (_channel.showSnack) {
        _channel.showSnack(text);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace tolvik
