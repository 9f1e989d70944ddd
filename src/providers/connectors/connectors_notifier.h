#pragma once

#include "models/connectors/connector_accounts.h"
#include "models/connectors/store_tool.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/auth/google_auth_service.h"

#include <qcoro/qcorotask.h>
#include <exception>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class GoogleConnectionNotifier;
class McpService;
class MarketplaceService;
class OAuthConnectionsService;
class Preferences;

// Everything the Connectors area shows of the signed-in user's connections in
// the active workspace. Google accounts also stand in `accounts`, first, as
// entries with the id "google:" and the address.
struct ConnectorsState
{
    QList<OAuthAccount> accounts;
    QList<GoogleConnectionItem> google;
    QList<McpServer> mcp;
    QList<ToolConnection> tools;
    QMap<QString, WorkspaceConnection> workspaceConnections; // by vendor
    QMap<QString, WorkspaceVendorTeams> workspaceTeams;
    QMap<QString, WorkspaceVendorChannels> workspaceChannels;
    std::optional<QList<StoreTool>> catalog; // none until read from the cache or the backend
    // The last catalog read failed with nothing cached: the empty catalog is not the store's answer.
    bool catalogFailed = false;
    bool catalogNoAnswer = false; // that failure was no answer at all (offline)
    bool loaded = false;                     // a load ended since the owner was set
    bool failed = false;                     // some part of the last load failed and shows older data

    bool operator==(const ConnectorsState&) const = default;
};

// The connectors' state holder for one user and workspace at a time. Shows the
// cache of that pair first, then loads; a part that fails keeps what was shown.
// Commands change the backend first, except where they say they show at once.
class ConnectorsNotifier final : public StateNotifier<ConnectorsState>
{
public:
    // What a screen shows for a failed connector command: the connection sentence, the backend's
    // own words for a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    // What a failed move of a connected account to another workspace shows: a refusal (403) as the
    // workspace being out of reach, any other failure as the connection's.
    static QString moveFailureText(const std::exception_ptr& failure);
    static constexpr const char* kAccountsKey = "connectors_accounts_";   // + user id
    static constexpr const char* kGoogleKey = "connectors_google_";       // + user id
    static constexpr const char* kWorkspaceKey = "connectors_workspace_"; // + user id + "_" + workspace id
    static constexpr const char* kCatalogKey = "connectors_catalog";      // every user of the machine

    // Null clients: ones of its own that send no token (the provider gives the account's);
    // null preferences: the process store.
    struct Services
    {
        OAuthConnectionsService* oauth = nullptr;
        McpService* mcp = nullptr;
        MarketplaceService* marketplace = nullptr;
        Preferences* preferences = nullptr;
    };

    // `google`: the window's Google connection, whose accounts it takes in
    // and which it reloads after a Google connect or disconnect; null: none.
    explicit ConnectorsNotifier(GoogleConnectionNotifier* google = nullptr);
    ConnectorsNotifier(GoogleConnectionNotifier* google, Services services);
    ~ConnectorsNotifier() override;

    // Whom it is for. A change starts over: the empty state, the cache of the
    // new pair, then a load; answers still under way for the old pair are dropped.
    void setOwner(std::optional<QString> userId, std::optional<QString> workspaceId);
    const std::optional<QString>& userId() const { return _userId; }
    const std::optional<QString>& workspaceId() const { return _workspaceId; }

    // Never fail. Overlapping loads: only the newest one's answers are applied.
    [[nodiscard]] QCoro::Task<void> load();
    [[nodiscard]] QCoro::Task<void> loadCatalog();

    // False when the user cancelled Google's step; failures reach the caller.
    [[nodiscard]] QCoro::Task<bool> connectGoogle(QStringList apps, std::optional<QString> account = std::nullopt);
    // A built-in provider's OAuth page for the workspace (none: the personal space); false when the
    // user did not finish it, failures reach the caller.
    [[nodiscard]] QCoro::Task<bool> connectProvider(QString providerId, std::optional<QString> workspace);
    // Switching off shows at once (and comes back on a failure); switching on
    // waits for the backend. Answers the apps that still need consent.
    [[nodiscard]] QCoro::Task<QStringList> setGoogleApp(QString googleEmail, QString app, bool on);
    // Into this workspace (none: the personal space).
    [[nodiscard]] QCoro::Task<void> moveAccount(OAuthAccount account, bool moveImports);
    [[nodiscard]] QCoro::Task<void> disconnectAccount(OAuthAccount account);
    // Replaces the server of that id, or adds it, at the end of the list.
    void placeMcp(const McpServer& server);
    [[nodiscard]] QCoro::Task<void> disconnectMcp(McpServer server);
    [[nodiscard]] QCoro::Task<void> deleteToolConnection(QString connectionId);

    // Vendor workspaces ("slack", "linear", "notion") of the active workspace.
    // True when the read worked (also when its answer came too late to show).
    [[nodiscard]] QCoro::Task<bool> loadWorkspaceConnection(QString vendor);
    // The browser sign-in and its wait; false without a workspace or when abandoned.
    [[nodiscard]] QCoro::Task<bool> connectWorkspace(QString vendor);
    // Shows it not connected, keeping the parts it had.
    [[nodiscard]] QCoro::Task<void> disconnectWorkspace(QString vendor);
    // The backend's sentence; fails "No workspace is active" without one.
    [[nodiscard]] QCoro::Task<QString> syncWorkspace(QString vendor);
    // Nothing without an active workspace; failures reach the caller.
    [[nodiscard]] QCoro::Task<void> loadWorkspaceTeams(QString vendor);
    [[nodiscard]] QCoro::Task<void> loadWorkspaceChannels(QString vendor);
    // The optimistic commands show the change at once, then the backend's
    // answer, and what was there before on a failure; they answer the
    // backend's "effect", else "Saved". An item that is not listed fails
    // "not_found" with nothing sent.
    [[nodiscard]] QCoro::Task<QString> fileWorkspaceTeam(QString vendor, QString vendorTeamId,
                                                         std::optional<QString> groupId);
    // None clears the home.
    [[nodiscard]] QCoro::Task<QString> setWorkspaceHome(QString vendor, std::optional<QString> vendorTeamId);
    // None stops the mirroring. A channel mirrored into that room before
    // leaves it: a room mirrors at most one channel of a vendor.
    [[nodiscard]] QCoro::Task<QString> mirrorWorkspaceChannel(QString vendor, QString channelId,
                                                              std::optional<QString> roomId);
    // Reloads the Slack channels and stops the one mirroring into the room;
    // "not_found" when none does.
    [[nodiscard]] QCoro::Task<QString> stopMirroringRoom(QString roomId);

    // The account entry a Google account stands as.
    static OAuthAccount googleAccountOf(const GoogleConnectionItem& item);

protected:
    void onDispose() override;

private:
    struct Owner
    {
        std::optional<QString> userId;
        std::optional<QString> workspaceId;
        quint64 epoch = 0;
    };
    Owner owner() const { return {_userId, _workspaceId, _epoch}; }
    // Not disposed and still for that user and workspace.
    bool stillFor(const Owner& owner) const;
    [[nodiscard]] QCoro::Task<void> hydrate(Owner owner);
    void placeGoogle(const QList<GoogleConnectionItem>& google);
    void patchGoogle(const QString& googleEmail, const std::function<GoogleConnectionItem(const GoogleConnectionItem&)>& change);
    void persist();
    void reloadGoogle();
    void startLoad();
    void followGoogle();
    // Records of another workspace are ignored; each placing persists.
    void placeWorkspaceConnection(const WorkspaceConnection& connection);
    void placeWorkspaceTeams(const WorkspaceVendorTeams& teams);
    void placeWorkspaceChannels(const WorkspaceVendorChannels& channels);
    template <class Entry>
    void placeEntry(QMap<QString, Entry> ConnectorsState::*entries, const Entry& entry);
    template <class Entry>
    [[nodiscard]] QCoro::Task<void> loadEntry(QString vendor, QMap<QString, Entry> ConnectorsState::*entries,
                                              QCoro::Task<Entry> (OAuthConnectionsService::*read)(QString, QString));
    // An optimistic show: only into the entry held now, when it is still of `teamId`.
    template <class Entry>
    void showEntry(QMap<QString, Entry> ConnectorsState::*entries, const QString& vendor, const QString& teamId,
                   const std::function<Entry(const Entry&)>& change);
    void showTeams(const QString& vendor, const QString& teamId,
                   const std::function<WorkspaceVendorTeams(const WorkspaceVendorTeams&)>& change);
    void showChannels(const QString& vendor, const QString& teamId, const QList<WorkspaceVendorChannel>& channels);

    OAuthConnectionsService& oauth() const;
    McpService& mcpService() const;
    MarketplaceService& marketplace() const;
    Preferences& preferences() const;

    QPointer<GoogleConnectionNotifier> _google;
    Services _services;
    std::unique_ptr<OAuthConnectionsService> _ownOAuth;
    std::unique_ptr<McpService> _ownMcp;
    std::unique_ptr<MarketplaceService> _ownMarketplace;
    std::optional<QString> _userId;
    std::optional<QString> _workspaceId;
    quint64 _epoch = 0;
    quint64 _loadSerial = 0;
    QMetaObject::Connection _googleFollow;
};

// Where a connection's workspace is, for the screens: the shown (active)
// workspace, the personal space, and the names of the user's teams.
struct ConnectionWorkspace
{
    std::optional<QString> shownWorkspaceId;
    std::optional<QString> personalWorkspaceId;
    QMap<QString, QString> names; // team id to name

    // None is the personal space: a team's name, else "Personal" or "another workspace".
    QString nameOf(const std::optional<QString>& workspaceId) const;
    QString name() const { return nameOf(shownWorkspaceId); }
    // True while no workspace is shown.
    bool isHere(const std::optional<QString>& workspaceId) const;
    bool operator==(const ConnectionWorkspace&) const = default;
};

// The holder, kept for the window's life; it follows the signed-in user and
// the active workspace (see ConnectorsNotifier::setOwner).
extern const Provider<ConnectorsNotifier> connectorsProvider;
// The signed-in user's id, or none.
extern const Computed<std::optional<QString>> connectorsUserIdProvider;
extern const Computed<ConnectionWorkspace> connectionWorkspaceProvider;
// The Google apps a connect asks for: "gmail", "calendar", then "drive" where allowed.
extern const Computed<QStringList> googleAppsProvider;

} // namespace tolvik
