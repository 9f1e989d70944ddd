#pragma once

#include "models/library/library_overview.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class DocumentCacheHelper;

// What a collection page's overview shows: the overview (none until the cache or the backend gave
// one), whether a read runs or the last one failed, and whether the page is gone for this user.
struct LibraryOverviewState
{
    std::optional<LibraryOverview> overview;
    bool loading = true;
    bool failed = false;
    bool unavailable = false;
    bool operator==(const LibraryOverviewState&) const = default;
};

struct LibraryOverviewDeps
{
    QString pageId;
    std::optional<QString> userId; // none: the holder stays loading and reads nothing
    std::optional<QString> teamId; // the active workspace; none: the personal space
    // The backend's overview object of a page; throws BackendApiException on a refusal.
    std::function<QCoro::Task<Json>(QString pageId)> fetch;
    DocumentCacheHelper* cache = nullptr; // none: nothing cached
    Scheduler* scheduler = nullptr;       // the settle delay; none: events read at once
    GatewayConnectHook onReconnect;
    // A page changed: its action and team; gives the unsubscriber.
    std::function<std::function<void()>(std::function<void(QString action, std::optional<QString> teamId)>)>
        documentChanges;
    // The library changed in a workspace (none: any); gives the unsubscriber.
    std::function<std::function<void()>(std::function<void(std::optional<QString> workspaceId)>)> libraryChanges;
};

// The overview of one collection page for the signed-in user: the cached copy first, then the
// backend's, kept in the document cache (the user's 30 newest); read again after reconnects and,
// settled 400 ms, after page and library events. A 403 or 404 drops the cached copy and says the
// page is unavailable; other failures keep the last overview.
class LibraryOverviewNotifier final : public StateNotifier<LibraryOverviewState>
{
public:
    static constexpr int kSettleMs = 400;

    explicit LibraryOverviewNotifier(LibraryOverviewDeps deps);
    ~LibraryOverviewNotifier() override;

    const QString& pageId() const { return _deps.pageId; }
    // "__personal__" without a workspace.
    QString scope() const;

    // Reads the backend now; never fails. Reads asked for while one runs make one more after it.
    [[nodiscard]] QCoro::Task<void> reload();
    void reloadSoon();
    // A page got a new title elsewhere: the overview shows it at once.
    void retitle(const QString& pageId, const QString& title);

private:
    [[nodiscard]] QCoro::Task<void> hydrate();
    [[nodiscard]] QCoro::Task<void> readOnce();
    void settle();
    void stop();

    LibraryOverviewDeps _deps;
    std::function<void()> _unsubscribeReconnect;
    std::function<void()> _unsubscribeDocuments;
    std::function<void()> _unsubscribeLibrary;
    TimerHandle _settle;
    bool _reading = false;
    bool _again = false;
    AliveToken _alive;
};

// The overview holder of a page for the signed-in user in the active workspace (rebuilt for
// another); released when nothing shows it.
extern const FamilyProvider<LibraryOverviewNotifier, QString> libraryOverviewProvider;

} // namespace tolvik
