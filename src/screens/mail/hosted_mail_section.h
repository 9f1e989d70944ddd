#pragma once

#include "models/mail/managed_mail_address.h"
#include "providers/mail/hosted_mail_provider.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AnchoredMenu;
class AppInput;
class StateContainer;

// Lends a tool's page the hosted mail card (toolMailViewsProvider), bound to the window's calls.
void installToolMailViews(StateContainer& state);

// The card of the hosted mail tool: with the user's installation id, the form
// that creates a mailbox; without one, the pointer to the workspace's e-mail
// settings on the web.
class HostedMailSection : public QWidget
{
public:
    HostedMailSection(std::optional<QString> installationId, HostedMailCalls calls, QWidget* parent = nullptr);
};

// Creates a hosted mailbox: a name, a domain of the configuration's, and the
// address once made.
class HostedMailboxForm : public QWidget
{
public:
    HostedMailboxForm(QString installationId, HostedMailCalls calls, QWidget* parent = nullptr);
    ~HostedMailboxForm() override;

    const std::optional<HostedMailConfig>& config() const { return _config; }
    const std::optional<QString>& chosenDomain() const { return _domain; }
    void chooseDomain(const QString& domain);
    const std::optional<QString>& error() const { return _error; }
    const std::optional<QString>& createdAddress() const { return _created; }
    bool isBusy() const { return _busy; }
    bool canCreate() const;
    // The name as typed.
    void setName(const QString& name);

private:
    [[nodiscard]] QCoro::Task<void> loadConfig();
    [[nodiscard]] QCoro::Task<void> create();
    void rebuild();
    QWidget* domainMenu();

    QString _installationId;
    HostedMailCalls _calls;
    QVBoxLayout* _items;
    QWidget* _body = nullptr;
    AppInput* _name = nullptr;
    QString _nameText;
    std::optional<HostedMailConfig> _config;
    std::optional<QString> _domain;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _created;
    AliveToken _alive;
};

} // namespace tolvik
