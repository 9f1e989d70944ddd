#include "providers/embeds/embed_links_notifier.h"

#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth_http/api_error_message.h"
#include "services/embeds/embeds_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <utility>

namespace tolvik {

EmbedLinksNotifier::EmbedLinksNotifier(EmbedLinksCalls calls, Scheduler* retries, GatewayConnectHook onReconnect)
    : StateNotifier<EmbedLinksState>(EmbedLinksState{}), _calls(std::move(calls))
{
    if (retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString&) { spawn(load(), "embeds.links.again"); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error; });
    }
    if (onReconnect) {
        QPointer<EmbedLinksNotifier> self(this);
        _stopReconnects = onReconnect([self] {
            if (self && !self->isDisposed() && self->state().error && !self->state().loading)
                spawn(self->load(), "embeds.links.reconnect");
        });
    }
}

EmbedLinksNotifier::~EmbedLinksNotifier()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
}

void EmbedLinksNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    StateNotifier::onDispose();
}

QCoro::Task<void> EmbedLinksNotifier::load()
{
    QPointer<EmbedLinksNotifier> self(this);
    update([](const EmbedLinksState& s) { return EmbedLinksState{s.links, true, std::nullopt}; });
    std::optional<QList<EmbedLink>> links;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<EmbedLink>> read = _calls.links();
        links = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isDisposed())
        co_return;
    if (_retry) {
        if (links)
            _retry->readSucceeded(QString());
        else
            _retry->readFailed(QString(), failure);
    }
    if (links)
        setState(EmbedLinksState{std::move(*links), false, std::nullopt});
    else
        update([&](const EmbedLinksState& s) { return EmbedLinksState{s.links, false, apiErrorMessage(failure)}; });
}

QCoro::Task<void> EmbedLinksNotifier::unlink(EmbedLink link)
{
    QPointer<EmbedLinksNotifier> self(this);
    QCoro::Task<void> sent = _calls.unlink(link.embedId);
    co_await std::move(sent);
    if (!self || isDisposed())
        co_return;
    update([&](const EmbedLinksState& s) {
        EmbedLinksState next{{}, false, s.error};
        for (const EmbedLink& other : s.links)
            if (other.embedId != link.embedId)
                next.links.append(other);
        return next;
    });
}

const Provider<EmbedLinksNotifier> embedLinksProvider{
    "embedLinksProvider",
    [](StateContainer& container) {
        AccountSession* session = sessionOrNoAccount(container);
        EmbedsService* service = &EmbedsService::of(*session);
        EmbedLinksCalls calls;
        calls.links = [service] { return service->links(); };
        calls.unlink = [service](QString embedId) { return service->unlink(std::move(embedId)); };
        auto notifier = std::make_unique<EmbedLinksNotifier>(std::move(calls), windowProcessScheduler(container),
                                                             gatewayReconnects(session->gateway()));
        spawn(notifier->load(), "embeds.links");
        return notifier;
    }};

QString EmbedLinksNotifier::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
