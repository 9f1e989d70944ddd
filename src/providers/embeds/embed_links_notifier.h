#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "models/embeds/embed_answers.h"
#include "services/gateway/gateway_catch_up.h"

#include <qcoro/qcorotask.h>
#include <exception>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;

struct EmbedLinksState
{
    QList<EmbedLink> links; // the backend's order
    bool loading = true;
    std::optional<QString> error;

    bool operator==(const EmbedLinksState&) const = default;
};

struct EmbedLinksCalls
{
    std::function<QCoro::Task<QList<EmbedLink>>()> links;
    std::function<QCoro::Task<void>(QString embedId)> unlink;
};

// The products the signed-in user's account is linked to. Loads once when made; with `retries`,
// a load that failed in a way that may pass is made again by itself while shown, and
// `onReconnect` makes it again after a reconnect.
class EmbedLinksNotifier final : public StateNotifier<EmbedLinksState>
{
public:
    // What the links show for a failed unlink: the connection sentence, the backend's own words for
    // a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    explicit EmbedLinksNotifier(EmbedLinksCalls calls, Scheduler* retries = nullptr, GatewayConnectHook onReconnect = {});
    ~EmbedLinksNotifier() override;

    // Reloads; never throws, a failure is held in `error`.
    [[nodiscard]] QCoro::Task<void> load();
    // Removes the link on the backend, then from the list; a failure is thrown.
    [[nodiscard]] QCoro::Task<void> unlink(EmbedLink link);

protected:
    void onDispose() override;

private:
    EmbedLinksCalls _calls;
    std::unique_ptr<FailedReadRetry> _retry;
    std::function<void()> _stopReconnects;
};

// One per window, made anew for each signed-in user.
extern const Provider<EmbedLinksNotifier> embedLinksProvider;

} // namespace tolvik
