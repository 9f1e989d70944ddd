#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class CommunityService;
class Preferences;

// How many posts of the current workspace's feed the user has not seen since the last visit,
// kept per user and workspace in the preferences so it shows at once on the next start. The
// personal space has none: there nothing is fetched or stored.
class CommunityUnseenNotifier final : public StateNotifier<qint64>
{
public:
    static constexpr qint64 kFirstWindowSeconds = 7 * 24 * 3600;

    struct Deps
    {
        CommunityService* service = nullptr;
        Preferences* prefs = nullptr; // none: nothing is stored or fetched
        Clock* clock = nullptr;       // none: nothing is fetched
        GatewayConnectHook onConnect;
        // Reads the stored count under the key; empty: from `prefs` at once.
        std::function<QCoro::Task<std::optional<qint64>>(QString key)> readStored;
    };

    explicit CommunityUnseenNotifier(Deps deps);
    ~CommunityUnseenNotifier() override;

    // Starts over for this workspace (none: the personal space) and user.
    void bind(std::optional<QString> teamId, std::optional<QString> userId);

    // Joins the running fetch, else starts one (the holder base owns the name refresh).
    [[nodiscard]] QCoro::Task<void> refreshCount();
    void markSeen();

private:
    struct Binding;
    [[nodiscard]] static QCoro::Task<void> fetch(QPointer<CommunityUnseenNotifier> self, std::shared_ptr<Binding> binding);
    [[nodiscard]] static QCoro::Task<void> hydrate(QPointer<CommunityUnseenNotifier> self, std::shared_ptr<Binding> binding);
    void unbind();
    void onDispose() override;

    Deps _deps;
    std::shared_ptr<Binding> _binding;
};

extern const Provider<CommunityUnseenNotifier> communityUnseenProvider;

} // namespace tolvik
