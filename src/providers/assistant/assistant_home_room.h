#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/auth/session_manager.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// The signed-in user's assistant home room in the active workspace: loaded
// for every signed-in user and workspace, its id remembered on this device,
// the response handed to the own assistant. A failed load keeps the last room
// and says why in error(). A holder made from a plain value (scopes, tests)
// loads nothing.
class AssistantHomeRoomNotifier final : public StateNotifier<std::optional<ChatRoom>>
{
public:
    explicit AssistantHomeRoomNotifier(std::optional<ChatRoom> room = std::nullopt);
    AssistantHomeRoomNotifier(StateContainer& container, SessionManager* sessions);
    ~AssistantHomeRoomNotifier() override;

    using StateNotifier::setState;

    const std::optional<QString>& error() const { return _error; }
    bool isLoading() const { return _loading; }
    // Loads again and waits; the home room's id, none on any failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> reload();

private:
    struct Load;
    void follow();
    void keyMayHaveChanged();
    [[nodiscard]] static QCoro::Task<std::optional<QString>> load(QPointer<AssistantHomeRoomNotifier> self,
                                                                  quint64 run);

    StateContainer* _container = nullptr;
    SessionManager _sessions;
    std::optional<QString> _userId;
    std::optional<QString> _teamId;
    std::optional<QString> _error;
    bool _loading = false;
    quint64 _run = 0;
};

// The home room id this device remembers for the signed-in user and the
// active workspace; none signed out or without a team id.
class RememberedAssistantHomeIdNotifier final : public StateNotifier<std::optional<QString>>
{
public:
    explicit RememberedAssistantHomeIdNotifier(std::optional<QString> id = std::nullopt) : StateNotifier(std::move(id)) {}
    RememberedAssistantHomeIdNotifier(StateContainer& container, SessionManager* sessions);

    using StateNotifier::setState;

private:
    void reread();

    StateContainer* _container = nullptr;
    SessionManager _sessions;
};

extern const Provider<AssistantHomeRoomNotifier> assistantHomeRoomProvider;
extern const Provider<RememberedAssistantHomeIdNotifier> rememberedAssistantHomeIdProvider;
// The loaded home room's id, else the remembered one, so screens know the home
// room before the network answers.
extern const Computed<std::optional<QString>> ownAssistantHomeIdProvider;

// Drops the loaded home, loads it again and waits: the home room's id, or none
// on any failure.
[[nodiscard]] QCoro::Task<std::optional<QString>> retryAssistantHome(StateContainer& container);

} // namespace tolvik
