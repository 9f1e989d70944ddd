#include "providers/chat/composer/composer_commands_notifier.h"

#include "providers/chat/holder/chat_required.h"
#include "providers/session/account_session_provider.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/composer_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

ComposerCommandsNotifier::ComposerCommandsNotifier(std::optional<QString> userId, Loader loader)
    : StateNotifier(ComposerCommandsState{}), _userId(std::move(userId)), _loader(chatRequiredHook(std::move(loader), "command loader"))
{
    spawn(load(), "load composer commands");
}

void ComposerCommandsNotifier::invalidate()
{
    setState(ComposerCommandsState{});
    spawn(load(), "reload composer commands");
}

void ComposerCommandsNotifier::onDispose()
{
    _alive.invalidate();
}

QCoro::Task<void> ComposerCommandsNotifier::load()
{
    const AliveGuard alive = _alive.guard();
    const int generation = ++_generation;
    ComposerCommandsState next;
    try {
        next.commands = co_await _loader(_userId);
        next.phase = ComposerCommandsPhase::loaded;
    } catch (const std::exception&) {
        next.phase = ComposerCommandsPhase::failed;
    }
    // A later load (after invalidate) owns the state.
    if (!alive || generation != _generation)
        co_return;
    setState(std::move(next));
}

const FamilyProvider<ComposerCommandsNotifier, QString> composerCommandsProvider{
    "composerCommandsProvider",
    [](StateContainer& container, const QString& userId) {
        ComposerCommandsNotifier::Loader loader = [](std::optional<QString>) -> QCoro::Task<QList<ComposerCommand>> {
            throw NotSignedInException();
            co_return QList<ComposerCommand>{};
        };
        if (AccountSession* session = sessionOf(container)) {
            ComposerService* service = &ComposerService::of(*session);
            loader = [service](std::optional<QString> id) { return service->commands(std::move(id)); };
        }
        return std::make_unique<ComposerCommandsNotifier>(
            userId.isEmpty() ? std::nullopt : std::optional<QString>(userId), std::move(loader));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
