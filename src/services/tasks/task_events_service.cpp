#include "services/tasks/task_events_service.h"

#include "utils/json/json.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

TaskEventsService::TaskEventsService(InboxListen listenInbox, QObject* parent)
    : QObject(parent)
    , _listenInbox(std::move(listenInbox))
{
    qRegisterMetaType<TaskChangedEvent>();
}

TaskEventsService::~TaskEventsService()
{
    stop();
}

TaskEventsService::Remover TaskEventsService::start(const QString& userId)
{
    if (!_userId || *_userId != userId) {
        stop();
        _userId = userId;
        QPointer<TaskEventsService> self(this);
        if (_listenInbox) {
            _removeInbox = _listenInbox(userId, [self](const QString& type, const QString&, const Json& data) {
                if (self)
                    self->route(type, data);
            });
        }
    }
    ++_holders;
    // Works once; a release of an earlier following (or of a destroyed service) does nothing.
    QPointer<TaskEventsService> self(this);
    auto used = std::make_shared<bool>(false);
    return [self, used, generation = _generation] {
        if (std::exchange(*used, true) || !self)
            return;
        self->release(generation);
    };
}

void TaskEventsService::release(quint64 generation)
{
    if (generation != _generation)
        return;
    if (--_holders <= 0)
        stop();
}

void TaskEventsService::stop()
{
    if (auto remove = std::exchange(_removeInbox, nullptr))
        remove();
    _userId.reset();
    _holders = 0;
    ++_generation;
}

void TaskEventsService::route(const QString& type, const Json& data)
{
    if (type != QLatin1String(kEventType))
        return;
    if (std::optional<TaskChangedEvent> event = TaskChangedEvent::fromData(data))
        Q_EMIT taskChanged(*event);
}

} // namespace tolvik
