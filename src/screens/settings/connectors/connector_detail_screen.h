#pragma once

#include "core/connectors/connector_catalog.h"
#include "models/connectors/connector_accounts.h"
#include "providers/connectors/connector_tool_permissions.h"
#include "screens/settings/connectors/connect_actions.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class Preferences;
class ConnectedElsewhere;
class ConnectorTextLine;
class StateContainer;

// "Your own sign-in: Wendo reads and acts in <name> as you, ...".
QString connectorOwnAccountNote(const QString& providerName);
// What moving a provider's imports does, for the providers that import.
std::optional<QString> connectorImportsMove(const QString& providerId, const QString& hereName);

// One account of the provider page: its label and state, and with several
// accounts here its own disconnect button.
class ConnectorAccountRow : public QWidget
{
public:
    ConnectorAccountRow(const OAuthAccount& account, bool several, bool disabled, std::function<void()> disconnect,
                        QWidget* parent = nullptr);
    const OAuthAccount& account() const { return _account; }
    AppIconButton* disconnectButton() const { return _disconnect; }
    QString statusText() const;

private:
    OAuthAccount _account;
    AppIconButton* _disconnect = nullptr;
};

// The page of one connector at "/settings/connectors/:connector": a built-in
// provider with its accounts here and elsewhere, a custom MCP server, a tool
// of the tools store with its connections, or the WhatsApp link.
class ConnectorDetailScreen : public QWidget
{
public:
    struct Options
    {
        ConnectActionServices services;
        // The tool permissions blocks' reads; empty: as the window's account at each read (the
        // preferences, null: the process's).
        ConnectorToolPermissions::Reads toolReads;
        Preferences* toolCache = nullptr;
        // The page's back; none: the router above the page.
        std::function<void()> back;
        bool hostWhatsAppSync = true; // the chat sync section of a paired link
    };

    ConnectorDetailScreen(StateContainer& state, QString connectorId, QWidget* parent = nullptr);
    ConnectorDetailScreen(StateContainer& state, QString connectorId, Options options, QWidget* parent = nullptr);
    ~ConnectorDetailScreen() override;

    const QString& connectorId() const { return _connectorId; }
    QString title() const { return _title; }
    QString description() const { return _description; }
    bool descriptionIsError() const { return _descriptionError; }
    QStringList sectionTitles() const { return _sectionTitles; }
    QStringList actionLabels() const;
    AppButton* action(const QString& label) const;
    bool hasAlphaTag() const { return _alphaTag; }
    QList<ConnectorAccountRow*> accountRows() const { return _accountRows; }
    ConnectedElsewhere* elsewhereRow(const QString& accountId) const;
    QWidget* toolPermissions() const;
    bool showsListButton() const { return _listButton != nullptr; }
    std::optional<QString> removingConnection() const { return _removing; }
    bool isLoggingOut() const { return _loggingOut; }

    // The confirmed actions of the page, as its questions run them.
    [[nodiscard]] QCoro::Task<void> disconnectAll(QList<OAuthAccount> accounts, QString providerName);
    [[nodiscard]] QCoro::Task<void> removeToolConnection(QString connectionId);

    // The router's previous page, else the connectors list.
    void backToList();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Frame;
    void rebuild();
    void rebuildOnce();
    void buildMissing(Frame& frame);
    void buildProvider(Frame& frame, const ConnectorProvider& provider);
    void buildGoogle(Frame& frame, const ConnectorProvider& provider);
    void buildMcp(Frame& frame, const QString& serverId);
    void buildTool(Frame& frame, const QString& slug);
    void buildWhatsApp(Frame& frame);
    void place(const Frame& frame);
    void say(const QString& text);
    // A widget kept across rebuilds (its own state survives), made on first use.
    QWidget* kept(const QString& key, const std::function<QWidget*()>& make);
    AppButton* addAction(Frame& frame, const QString& label, int variant, std::function<void()> run);
    QWidget* toolBlock(const QString& connectorId, std::optional<QString> embedName);

    [[nodiscard]] QCoro::Task<void> askDisconnectAll(QList<OAuthAccount> accounts, QString providerName);
    [[nodiscard]] QCoro::Task<void> askDisconnectAccount(OAuthAccount account);
    [[nodiscard]] QCoro::Task<void> askDisconnectMcp(McpServer server);
    [[nodiscard]] QCoro::Task<void> askDisconnectWhatsApp();

    StateContainer* _state;
    QHBoxLayout* _centre = nullptr;
    QString _connectorId;
    Options _options;
    bool _navigationMarked = false;
    bool _builtWide = false;
    QVBoxLayout* _header = nullptr;
    QVBoxLayout* _content = nullptr;
    ConnectorTextLine* _headerTitle = nullptr;
    QString _title;
    QString _description;
    bool _descriptionError = false;
    QStringList _sectionTitles;
    QList<QPointer<AppButton>> _actions;
    bool _alphaTag = false;
    // A block made during a rebuild may change state the page follows; that
    // rebuild runs after the current one instead of inside it.
    bool _rebuilding = false;
    bool _rebuildAgain = false;
    QList<ConnectorAccountRow*> _accountRows;
    QWidget* _listButton = nullptr;
    QHash<QString, QPointer<QWidget>> _kept;
    std::optional<QString> _removing;
    bool _loggingOut = false;
};

// Installs the page on the route "/settings/connectors/:connector".
class RouterView;
void installConnectorDetailPage(RouterView& router, StateContainer& state);

} // namespace tolvik
