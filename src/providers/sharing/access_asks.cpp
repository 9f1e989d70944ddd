#include "providers/sharing/access_asks.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/sharing/share_service.h"

#include <QPointer>

namespace tolvik {

QString accessAskKey(ResourceType resourceType, const QString& resourceId)
{
    return wireValue(resourceType) + QLatin1Char(':') + resourceId;
}

AccessAsksNotifier::AccessAsksNotifier(StateContainer& container) : StateNotifier({}), _container(&container)
{
    listen(container.read(shareUserIdProvider), this, [this](const std::optional<QString>&) {
        ++_generation;
        setState({});
    });
}

std::optional<AskState> AccessAsksNotifier::entry(const QString& key) const
{
    const auto found = state().constFind(key);
    if (found == state().constEnd())
        return std::nullopt;
    return *found;
}

void AccessAsksNotifier::put(const QString& key, AskState entry)
{
    // A fresh map each time, so entries other items wrote meanwhile stay.
    QMap<QString, AskState> next = state();
    next.insert(key, std::move(entry));
    setState(std::move(next));
}

QCoro::Task<void> AccessAsksNotifier::ask(ResourceType resourceType, QString resourceId)
{
    const QString key = accessAskKey(resourceType, resourceId);
    if (const std::optional<AskState> now = entry(key); now && now->kind != AskState::Kind::Failed)
        co_return;
    put(key, AskState{AskState::Kind::Asking, std::nullopt});
    std::optional<QString> roomId;
    if (const std::optional<ChatRoom> open = _container->read(selectedChatProvider).state())
        roomId = open->id;
    const std::shared_ptr<ShareService> service = _container->read(shareServiceProvider).state();
    const quint64 generation = _generation;
    QPointer<AccessAsksNotifier> self = this;
    AskState outcome{AskState::Kind::Failed, std::nullopt};
    try {
        const AccessSuggestionResult result = co_await service->suggestAccess(resourceId, resourceType, roomId);
        outcome = AskState{AskState::Kind::Asked, result};
    } catch (...) {
        outcome = AskState{AskState::Kind::Failed, std::nullopt}; // shown as "Couldn't ask."
    }
    if (!self || self->_generation != generation)
        co_return;
    self->put(key, outcome);
}

const Provider<AccessAsksNotifier> accessAsksProvider{
    "accessAsksProvider", [](StateContainer& c) { return std::make_unique<AccessAsksNotifier>(c); }};

} // namespace tolvik
