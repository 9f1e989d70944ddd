#include "services/processes/process_events_service.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

std::optional<QString> processEventsNonEmpty(const Json& data, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(data, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<ProcessSignal> processSignalOf(const QString& kind, const Json& data)
{
    const QString action = JsonRead::text(data, "action").value_or(QString());
    ProcessSignal signal;
    if (kind == QLatin1String("documents.changed")) {
        signal.documentId = processEventsNonEmpty(data, "document_id");
        if (!signal.documentId || (action != QLatin1String("follows_changed") && action != QLatin1String("updated")))
            return std::nullopt;
        return signal;
    }
    if (kind == QLatin1String("tasks.changed")) {
        signal.taskId = processEventsNonEmpty(data, "task_id");
        if (!signal.taskId || action != QLatin1String("follows_changed"))
            return std::nullopt;
        return signal;
    }
    if (kind == QLatin1String("chat.follows")) {
        signal.roomId = processEventsNonEmpty(data, "room_id");
        return signal.roomId ? std::optional<ProcessSignal>(signal) : std::nullopt;
    }
    if (kind == QLatin1String("team.follows")) {
        signal.teamId = processEventsNonEmpty(data, "team_id");
        return signal.teamId ? std::optional<ProcessSignal>(signal) : std::nullopt;
    }
    return std::nullopt;
}

ProcessEventsService::ProcessEventsService(InboxListen listen, QObject* parent)
    : QObject(parent), _listen(std::move(listen))
{
}

ProcessEventsService::~ProcessEventsService()
{
    if (auto stopListening = std::exchange(_stop, nullptr))
        stopListening();
}

void ProcessEventsService::stop()
{
    if (auto stopListening = std::exchange(_stop, nullptr))
        stopListening();
    _userId.reset();
    _count = 0;
    ++_generation;
}

std::function<void()> ProcessEventsService::start(const QString& userId)
{
    if (!_stop || _userId != userId) {
        stop();
        _userId = userId;
        QPointer<ProcessEventsService> self(this);
        Handler onEvent = [self](const QString& type, const QString&, const Json& data) {
            if (!self)
                return;
            if (std::optional<ProcessSignal> signal = processSignalOf(type, data))
                Q_EMIT self->signalled(*signal);
        };
        if (_listen)
            _stop = _listen(userId, std::move(onEvent));
        if (!_stop)
            _stop = [] {};
    }
    ++_count;
    QPointer<ProcessEventsService> self(this);
    auto once = std::make_shared<bool>(false);
    const quint64 generation = _generation;
    return [self, once, generation] {
        if (*once || !self)
            return;
        *once = true;
        self->release(generation);
    };
}

void ProcessEventsService::release(quint64 generation)
{
    if (generation != _generation)
        return;
    const int before = _count;
    --_count;
    if (before <= 1)
        stop();
}

} // namespace tolvik
