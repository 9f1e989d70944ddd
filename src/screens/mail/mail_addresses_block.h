#pragma once

#include "providers/mail/mail_address_calls.h"
#include "models/mail/managed_mail_address.h"
#include "models/user/user.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// "YOUR ADDRESSES": the managed mail addresses the user reads, one expanded
// at a time with its managers, where the user adds and removes managers.
class MailAddressesBlock : public QWidget
{
public:
    // Picks the new manager of an address; none when the picker was closed.
    using ManagerPick = std::function<QCoro::Task<std::optional<User>>(QWidget* context, ManagedMailAddress address,
                                                                        QString consequence)>;

    struct Options
    {
        std::optional<MailAddressCalls> calls; // none: a client of its own, kept by calls in flight
        ManagerPick pickManager;               // none: the manager picker panel
    };

    explicit MailAddressesBlock(StateContainer& container, QWidget* parent = nullptr);
    MailAddressesBlock(StateContainer& container, Options options, QWidget* parent = nullptr);
    ~MailAddressesBlock() override;

    const std::optional<QList<ManagedMailAddress>>& addresses() const { return _addresses; }
    const std::optional<QString>& expandedAddress() const { return _expanded; }
    // As a tap on the address's row does.
    void toggle(const QString& addressId);

    // The panel in which a new manager is picked: the consequence sentence over
    // the workspace people picker, and "Cancel".
    static QCoro::Task<std::optional<User>> openManagerPicker(StateContainer& container, QWidget* context,
                                                              ManagedMailAddress address, QString consequence);

private:
    void load();
    [[nodiscard]] QCoro::Task<void> loadAddresses();
    void loadManagers(const QString& addressId);
    [[nodiscard]] QCoro::Task<void> fetchManagers(QString addressId);
    [[nodiscard]] QCoro::Task<void> addManager(ManagedMailAddress address);
    [[nodiscard]] QCoro::Task<void> removeManager(ManagedMailAddress address, AddressManager manager);
    void showSnack(const QString& text);
    void rebuild();
    void buildContent();
    QWidget* addressRow(const ManagedMailAddress& address);
    QWidget* managersOf(const ManagedMailAddress& address);

    StateContainer& _container;
    Options _options;
    MailAddressCalls _calls;
    QVBoxLayout* _layout;
    QWidget* _content = nullptr;
    std::optional<QList<ManagedMailAddress>> _addresses;
    bool _loadFailed = false;
    QHash<QString, AddressManagement> _managements;
    QSet<QString> _managerFailures;
    std::optional<QString> _expanded;
    AliveToken _alive;
};

} // namespace tolvik
