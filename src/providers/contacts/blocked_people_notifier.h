#pragma once

#include "models/user/blocked_person.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class BlockedPeopleService;

// The blocked list as it loads: loading, failed (with the error's text) or the list.
struct BlockedPeopleState
{
    bool isLoading = false;
    std::optional<QString> error;
    QList<BlockedPerson> people;

    bool operator==(const BlockedPeopleState&) const = default;
};

// The signed-in user's blocked people: the cached list at once and refreshed
// quietly, else loaded first; unblocking removes the person at once, puts
// them back at their place when the backend refuses, and after success
// brings back a direct conversation with them that the user had deleted.
class BlockedPeopleNotifier final : public StateNotifier<BlockedPeopleState>
{
public:
    using RestoreDirectChat = std::function<QCoro::Task<void>(QString userId)>;

    // Over `service`, which outlives the holder.
    BlockedPeopleNotifier(std::optional<QString> ownerId, BlockedPeopleService* service,
                          RestoreDirectChat restoreDirectChat = nullptr);
    // Over a service of its own.
    BlockedPeopleNotifier(std::optional<QString> ownerId, std::unique_ptr<BlockedPeopleService> own,
                          RestoreDirectChat restoreDirectChat);
    ~BlockedPeopleNotifier() override;

    const std::optional<QString>& ownerId() const { return _ownerId; }
    // Another signed-in user (or none): starts over for them.
    void setOwner(std::optional<QString> ownerId);
    [[nodiscard]] QCoro::Task<void> retry();
    // Passes a refusal on after the person is back in the list.
    [[nodiscard]] QCoro::Task<void> unblock(QString userId);

private:
    void build();
    [[nodiscard]] QCoro::Task<void> load(quint64 generation, bool quiet);
    bool isCurrent(quint64 generation, const std::optional<QString>& owner) const;

    std::optional<QString> _ownerId;
    std::unique_ptr<BlockedPeopleService> _own;
    BlockedPeopleService* _service;
    RestoreDirectChat _restoreDirectChat;
    quint64 _generation = 0;
};

// Defined beside the chat state (providers/chat/rooms/chat_lent_holders.cpp): its restore reloads the room list.
extern const Provider<BlockedPeopleNotifier> blockedPeopleProvider;

} // namespace tolvik
