#include "services/auth/hosted_sign_in_setup.h"

#include "services/auth/hosted_auth_client.h"
#include "services/auth/memory_session_store.h"
#include "services/auth/process_sign_in.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

namespace tolvik {
namespace {

// Owns the store for as long as the client lives, and withdraws the
// process-wide hooks with it.
class HostedSignInHolder final : public QObject
{
public:
    HostedSignInHolder(std::unique_ptr<SessionStore> store, QObject* parent)
        : QObject(parent), _store(std::move(store))
    {
    }
    ~HostedSignInHolder() override
    {
        _shown.reset();
        delete _client.data();
    }

    SessionStore* store() const { return _store.get(); }
    void adopt(HostedAuthClient* client)
    {
        _client = client;
        _shown = process_sign_in::show(*client);
    }

private:
    std::shared_ptr<void> _shown;
    std::unique_ptr<SessionStore> _store;
    QPointer<HostedAuthClient> _client;
};

} // namespace

HostedAuthClient* installHostedSignIn(const QString& projectUrl, const QString& anonKey, QObject* owner,
                                      std::unique_ptr<SessionStore> store)
{
    if (!store)
        store = std::make_unique<MemorySessionStore>();
    auto* holder = new HostedSignInHolder(std::move(store), owner);
    HostedAuthClient::Options options;
    options.projectUrl = QUrl(projectUrl);
    options.anonKey = anonKey;
    options.store = holder->store();
    auto* client = new HostedAuthClient(std::move(options));
    holder->adopt(client);
    return client;
}

} // namespace tolvik
