#include "providers/embeds/embed_links_notifier.h"

#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/chat/api_error_message.h"
#include "services/embeds/embeds_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

EmbedLinksNotifier::EmbedLinksNotifier(EmbedLinksCalls calls)
    : StateNotifier<EmbedLinksState>(EmbedLinksState{}), _calls(std::move(calls))
{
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
        EmbedsService* service = &EmbedsService::of(*sessionOrNoAccount(container));
        EmbedLinksCalls calls;
        calls.links = [service] { return service->links(); };
        calls.unlink = [service](QString embedId) { return service->unlink(std::move(embedId)); };
        auto notifier = std::make_unique<EmbedLinksNotifier>(std::move(calls));
        spawn(notifier->load(), "embeds.links");
        return notifier;
    }};

QString EmbedLinksNotifier::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
