#pragma once

#include "models/chat/composer/composer_command.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The slash commands of one user, loaded on creation and again on invalidate().
class ComposerCommandsNotifier final : public StateNotifier<ComposerCommandsState>
{
public:
    using Loader = std::function<QCoro::Task<QList<ComposerCommand>>(std::optional<QString> userId)>;

    // `loader` is required.
    ComposerCommandsNotifier(std::optional<QString> userId, Loader loader);

    void invalidate();

protected:
    void onDispose() override;

private:
    QCoro::Task<void> load();

    std::optional<QString> _userId;
    Loader _loader;
    int _generation = 0;
    AliveToken _alive;
};

// Keyed by the signed-in user's id ("" when nobody); dropped when nobody listens.
extern const FamilyProvider<ComposerCommandsNotifier, QString> composerCommandsProvider;

} // namespace tolvik
