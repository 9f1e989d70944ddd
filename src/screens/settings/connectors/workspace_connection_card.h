#pragma once

#include "core/connectors/connector_catalog.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;

// What connecting a vendor for a workspace does, and what disconnecting leaves;
// none for a vendor without its own text.
std::optional<QString> workspaceVendorDescription(const QString& vendor);
std::optional<QString> workspaceVendorDisconnectNote(const QString& vendor);
// "Since " and the local "yMMMd" date of a connection time; none when it does not parse.
std::optional<QString> workspaceConnectionSince(const std::optional<QString>& connectedAt);

// One vendor's connection for the active (shared) workspace: its explanation,
// status, connect, reconnect, sync and disconnect for owners and admins, and
// once connected the lists that steer what the vendor brings in.
class WorkspaceConnectionSection : public QWidget
{
public:
    WorkspaceConnectionSection(StateContainer& state, ConnectorProvider provider, QString vendor, bool alpha,
                               QWidget* parent = nullptr);

    bool isRefreshing() const { return _refreshing; }
    bool hasFailed() const { return _failed; }
    bool isConnecting() const { return _connecting; }
    bool isSyncing() const { return _syncing; }

    QString headerTitle() const;
    bool hasAlphaTag() const { return _alpha; }
    // Empty when no such line shows.
    QString loadFailureText() const { return _failureText; }
    bool showsChecking() const { return _checking; }
    QString statusTitle() const { return _statusTitle; }
    QString statusSince() const { return _statusSince; }
    QString memberNote() const { return _memberNote; }
    // Null when absent.
    AppButton* connectButton() const { return _connect; }
    AppButton* syncButton() const { return _sync; }
    AppButton* disconnectButton() const { return _disconnect; }
    AppButton* retryButton() const { return _retry; }
    // The connection's lists as placed, in order: "teams", "home", "channels".
    QStringList listParts() const { return _listParts; }
    // Their block; null while none shows.
    QWidget* lists() const { return _lists; }

    [[nodiscard]] QCoro::Task<void> refresh();
    [[nodiscard]] QCoro::Task<void> connectVendor();
    [[nodiscard]] QCoro::Task<void> sync();
    [[nodiscard]] QCoro::Task<void> askDisconnect();
    // The question's title and message as asked now.
    QString disconnectTitle() const;
    QString disconnectMessage() const;

private:
    void rebuild();
    void placeLists(const QStringList& parts, bool admin);

    StateContainer* _state;
    ConnectorProvider _provider;
    QString _vendor;
    bool _alpha;

    bool _refreshing = true;
    bool _failed = false;
    bool _connecting = false;
    bool _syncing = false;

    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    QWidget* _note = nullptr;
    QPointer<QWidget> _lists;
    QString _listsKey; // the parts and rights the block was made for
    QStringList _listParts;

    QString _failureText;
    bool _checking = false;
    QString _statusTitle;
    QString _statusSince;
    QString _memberNote;
    AppButton* _connect = nullptr;
    AppButton* _sync = nullptr;
    AppButton* _disconnect = nullptr;
    AppButton* _retry = nullptr;
};

// The vendor-workspace block of a connector page: nothing when the provider's
// feature is not allowed or in the personal space, else one section per
// workspace (a switch starts a fresh one).
class WorkspaceConnectionCard : public QWidget
{
public:
    WorkspaceConnectionCard(StateContainer& state, ConnectorProvider provider, QString vendor,
                            QWidget* parent = nullptr);

    // Null while nothing shows.
    WorkspaceConnectionSection* section() const { return _section; }

private:
    void follow();

    StateContainer* _state;
    ConnectorProvider _provider;
    QString _vendor;
    QVBoxLayout* _column = nullptr;
    QPointer<WorkspaceConnectionSection> _section;
};

} // namespace tolvik
