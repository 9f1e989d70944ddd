#include "providers/chat/composer_commands_notifier.h"

#include "providers/chat/chat_required.h"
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
    *_alive = false;
}

QCoro::Task<void> ComposerCommandsNotifier::load()
{
    const std::shared_ptr<bool> alive = _alive;
    const int generation = ++_generation;
    ComposerCommandsState next;
    try {
        next.commands = co_await _loader(_userId);
        next.phase = ComposerCommandsPhase::loaded;
    } catch (const std::exception&) {
        next.phase = ComposerCommandsPhase::failed;
    }
    // A later load (after invalidate) owns the state.
    if (!*alive || generation != _generation)
        co_return;
    setState(std::move(next));
}

QList<ComposerCommand> filterComposerCommands(const QList<ComposerCommand>& commands, const QString& filter)
{
    const QString needle = filter.trimmed().toLower();
    if (needle.isEmpty())
        return commands;
    QList<ComposerCommand> kept;
    for (const ComposerCommand& command : commands) {
        if (command.name.toLower().contains(needle) || command.summary.toLower().contains(needle))
            kept.append(command);
    }
    return kept;
}

const FamilyProvider<ComposerCommandsNotifier, QString> composerCommandsProvider{
    "composerCommandsProvider",
    [](StateContainer&, const QString& userId) {
        ComposerService* service = &ComposerService::instance();
        return std::make_unique<ComposerCommandsNotifier>(
            userId.isEmpty() ? std::nullopt : std::optional<QString>(userId),
            [service](std::optional<QString> user) { return service->commands(std::move(user)); });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
