#pragma once

#include "services/backend/backend_json_client.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class ChatInboxRouter;
class ImportProgressRow;
class LibraryImportsService;
class StateContainer;

struct GitHubImportPanelOptions
{
    LibraryImportsService* service = nullptr; // none: one of its own, kept by calls in flight
    ChatInboxRouter* router = nullptr;        // the account's; none: no progress events
    GatewayConnectHook onConnect;             // empty: none (the screen fills the account's)
    // The account's token source for a service of its own; empty: its calls go out as nobody's.
    std::function<std::optional<QString>()> tokens;
};

// The repositories the user's GitHub account reaches, "Import" for each, and
// the workspace's running GitHub imports with their live progress. Lists live
// only while the panel does.
class GitHubImportPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kConnectTimeoutMs = 10000;
    static constexpr qint64 kReceiveTimeoutMs = 60000;
    // How long a finished import stays with its final state.
    static constexpr qint64 kFinishedShownMs = 2000;

    explicit GitHubImportPanel(StateContainer& state, GitHubImportPanelOptions options = {},
                               QWidget* parent = nullptr);
    ~GitHubImportPanel() override;

    const QList<Json>& repos() const { return _repos; }
    const QList<Json>& imports() const { return _imports; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& detail() const { return _detail; }
    bool isStarting(const QString& fullName) const { return _starting.contains(fullName); }
    // Whether the repository's row shows the spinner of a running import.
    bool isImporting(const QString& fullName) const;
    // Catch-up fetches finished (tests wait on it).
    int importLoads() const { return _importLoads; }

    QList<ImportProgressRow*> importRows() const;
    // The repository's "Import" button; none while it spins.
    AppButton* importButton(const QString& fullName) const;
    AppButton* refreshButton() const { return _refresh; }

    [[nodiscard]] QCoro::Task<void> loadRepos();
    [[nodiscard]] QCoro::Task<void> startImport(QString fullName);

    // "full_name", else "name", else empty.
    static QString repoFullName(const Json& repo);

private:
    [[nodiscard]] QCoro::Task<void> loadImports();
    [[nodiscard]] QCoro::Task<void> applyProgress(Json data);
    void redraw();
    void snack(const QString& text);
    LibraryImportsService& service() const;

    StateContainer& _state;
    GitHubImportPanelOptions _options;
    std::shared_ptr<LibraryImportsService> _own;
    BackendJsonClient _client;
    QList<Json> _repos;
    bool _loading = false;
    std::optional<QString> _detail;
    QList<Json> _imports;
    QStringList _starting;
    std::unique_ptr<GatewayCatchUp<Json>> _live;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    AppButton* _refresh = nullptr;
    // ImportProgressRow has no meta-object of its own, so findChildren cannot tell it.
    QList<QPointer<ImportProgressRow>> _rows;
    int _importLoads = 0;
};

} // namespace tolvik
