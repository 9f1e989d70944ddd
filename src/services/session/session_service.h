#pragma once

// A signed-in account's service that is not one of the session's core members: made on first use,
// one per session, destroyed with it, so none outlives the account or is shared with the next one.
// A service reached from several places names its way in once, beside its class:
//
//     LinkPreviewService& LinkPreviewService::of(AccountSession& session)
//     {
//         return sessionService<LinkPreviewService>(session, [](AccountSession& s) {
//             return std::make_unique<LinkPreviewService>(s.process().transport);
//         });
//     }

#include "services/session/account_session.h"

#include <memory>
#include <utility>

namespace tolvik {

template <typename S>
class SessionServicePart final : public SessionPart
{
public:
    explicit SessionServicePart(std::unique_ptr<S> service) : _service(std::move(service)) {}
    S& service() const { return *_service; }

private:
    std::unique_ptr<S> _service;
};

// The session's S, made by `make(session)` (a std::unique_ptr<S>) the first time it is asked for.
template <typename S, typename Make>
S& sessionService(AccountSession& session, Make&& make)
{
    if (auto* part = session.part<SessionServicePart<S>>())
        return part->service();
    auto part = std::make_unique<SessionServicePart<S>>(std::forward<Make>(make)(session));
    S& service = part->service();
    session.adopt(std::move(part));
    return service;
}

} // namespace tolvik
