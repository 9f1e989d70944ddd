#pragma once

#include "providers/features/release_card_notifier.h"
#include "providers/features/release_gate_source.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <functional>
#include <memory>

namespace tolvik {

class AccountSession;
class StateContainer;

// The release card's cache and backend read through the signed-in account's stages service.
class StagesReleaseCardSource final : public ReleaseCardSource
{
public:
    // `session` answers the signed-in account's session, none while signed out.
    explicit StagesReleaseCardSource(std::function<AccountSession*()> session);

    std::optional<QString> ownerId() const override;
    [[nodiscard]] QCoro::Task<std::optional<Json>> readCache(QString ownerId, QString taskId) override;
    [[nodiscard]] QCoro::Task<void> writeCache(QString ownerId, QString taskId, Json card) override;
    [[nodiscard]] QCoro::Task<Json> fetch(QString taskId) override;

private:
    std::function<AccountSession*()> _session;
};

// A window's release gates for the chat's release cards: a task's place in "release" from the
// stages holder, its gates and decisions through the task's stage activity ("chat_row").
class StagesReleaseGateSource final : public ReleaseGateSource
{
public:
    explicit StagesReleaseGateSource(StateContainer& window);
    ~StagesReleaseGateSource() override;

    std::optional<QString> releaseGroupWorkspaceId(const QString& taskId) const override;
    bool canEditTask(const QString& taskId) const override;
    std::optional<ReleaseGateState> releaseGate(const QString& taskId) const override;
    void loadGates(const QString& taskId, const QStringList& groupKeys, const QString& workspaceId) override;
    void runGateCommand(const QString& taskId, ReleaseGateCommand command, const QString& workspaceId) override;
    std::function<void()> subscribe(std::function<void()> changed) override;

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

// The window's gate source, handed to the release cards it shows.
using ReleaseGateSourceHolder = ValueNotifier<std::shared_ptr<ReleaseGateSource>>;
extern const Provider<ReleaseGateSourceHolder> stagesReleaseGateSourceProvider;

} // namespace tolvik
