#pragma once

#include "models/sharing/share.h"
#include "models/sharing/share_summary.h"
#include "providers/session/cached_linked_work_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tolvik {

struct RoomShareResult;

class ShareCacheHelper;
class ShareService;
class StateContainer;

// (resource id, resource type): the key of a resource's grants and summary.
using ShareResourceKey = std::pair<QString, ResourceType>;

struct ShareState
{
    QList<Share> shares;
    LinkShareState linkState;
    bool isLoading = true;
    std::optional<QString> error;
    bool loaded = false; // a load has succeeded at least once

    bool operator==(const ShareState&) const = default;
};

// The first link grant's token, permission and sign-in need; disabled without one.
LinkShareState linkStateOf(const QList<Share>& shares);

// One resource's grants and link, with optimistic changes rolled back on
// failure. Every operation holds the holder alive until it ends, so a change
// started from a menu that has closed still finishes. After a successful
// change it bumps the change counter and refreshes the resource's summary if
// one is shown (not for entities). A change of the signed-in user starts the
// holder over; answers meant for the earlier user are dropped.
class ShareNotifier final : public StateNotifier<ShareState>
{
public:
    // Whether a failed share was refused because it is shared already (409).
    static bool isAlreadyShared(const std::exception& error);
    ShareNotifier(StateContainer& container, QString resourceId, ResourceType resourceType);

    [[nodiscard]] QCoro::Task<void> loadShares();
    [[nodiscard]] QCoro::Task<std::optional<Share>> createShare(SharePermission permission, QString targetId,
                                                                std::optional<TeamScope> targetScope,
                                                                TargetType targetType, bool cascadePlanning = false);
    [[nodiscard]] QCoro::Task<void> removeShare(QString shareId, std::optional<QString> asUserId = std::nullopt);
    [[nodiscard]] QCoro::Task<void> updatePermission(QString shareId, SharePermission permission);
    [[nodiscard]] QCoro::Task<void> setLink(bool enabled, std::optional<SharePermission> permission = std::nullopt);
    // The removed grants.
    [[nodiscard]] QCoro::Task<QList<Share>> clear();
    // How many grants failed to come back.
    [[nodiscard]] QCoro::Task<int> restore(QList<Share> shares);
    // Fixture screens show grants without a backend; a load under way is dropped.
    void showForPreview(ShareState shown);
    // The work above this resource that the teams or users could be given view of too.
    [[nodiscard]] QCoro::Task<QList<AboveItem>> workAbove(QStringList teamIds, std::optional<TeamScope> teamScope,
                                                          QStringList userIds) const;
    // Gives `grant`'s target view of `item` (work above this resource), tied to the grant.
    [[nodiscard]] QCoro::Task<void> shareWorkAbove(AboveItem item, Share grant) const;
    // Posts this resource into the room as the message `messageId` (a fresh v4 UUID, so an undo can
    // delete it).
    [[nodiscard]] QCoro::Task<RoomShareResult> postToRoom(QString messageId, QString roomId) const;

    const QString& resourceId() const { return _resourceId; }
    ResourceType resourceType() const { return _resourceType; }

private:
    class Hold;
    std::shared_ptr<ShareService> service() const;
    void putBack(const QList<Share>& shares);
    void notifySharesMutated();
    void restart();
    [[nodiscard]] QCoro::Task<void> load(quint64 generation);
    // The list again and the after-change steps, unless the user changed meanwhile.
    [[nodiscard]] QCoro::Task<void> reloadAfterChange(quint64 generation);

    StateContainer* _container;
    QString _resourceId;
    ResourceType _resourceType;
    quint64 _generation = 0;
};

// What a shared-with-me list shows: loading, the grants, or the failure.
struct SharedWithMeState
{
    bool isLoading = true;
    QList<Share> shares;
    std::exception_ptr error;

    bool operator==(const SharedWithMeState&) const = default;
};

// The grants other people gave the signed-in user, cache first. Loads again
// whenever the change counter or the signed-in user changes.
class SharedWithMeNotifier final : public StateNotifier<SharedWithMeState>
{
public:
    SharedWithMeNotifier(StateContainer& container, std::optional<ResourceType> resourceType);

    [[nodiscard]] QCoro::Task<void> load();

private:
    [[nodiscard]] QCoro::Task<void> loadAs(quint64 generation, std::optional<QString> userId);

    StateContainer* _container;
    std::optional<ResourceType> _resourceType;
    quint64 _generation = 0;
};

// The cache key of a summary's local copy; empty without a signed-in user.
QString shareSummaryCacheKey(const std::optional<QString>& userId, const ShareResourceKey& key);

// One resource's summary: the local copy first, refreshed at creation and on
// every gateway reconnect. A 403 stops all fetching for the holder's life.
class ShareSummaryNotifier final : public CachedLinkedWorkNotifier<ShareSummary>
{
public:
    ShareSummaryNotifier(StateContainer& container, ShareResourceKey key, LinkedWorkReconnectHook reconnect = {});

    void refreshNow() override;
    // Edits a shown summary (optimistic); nothing without one.
    void apply(const std::function<ShareSummary(const ShareSummary&)>& change);
    bool isRefused() const { return *_refused; }
    // Fixture screens show a summary without a backend.
    void showForPreview(std::optional<ShareSummary> summary, bool failed);

private:
    StateContainer* _container;
    ShareResourceKey _key;
    std::shared_ptr<bool> _refused;
};

// The service the sharing holders call, made over the window's account and gone with it (a call
// in flight keeps its copy); tests put their own in.
extern const Provider<ValueNotifier<std::shared_ptr<ShareService>>> shareServiceProvider;

// Where the grants shared with the user are kept between runs (the process's cache file; a test
// sets its own).
extern const Provider<ValueNotifier<ShareCacheHelper*>> shareCacheProvider;

extern const Computed<std::optional<QString>> shareUserIdProvider;
extern const Provider<ValueNotifier<int>> sharesMutationCounterProvider;
extern const FamilyProvider<ShareNotifier, ShareResourceKey> shareProvider;
extern const FamilyProvider<SharedWithMeNotifier, std::optional<ResourceType>> sharedWithMeProvider;
extern const FamilyProvider<ShareSummaryNotifier, ShareResourceKey> shareSummaryProvider;

} // namespace tolvik
