#pragma once

#include "providers/connectors/library_import_calls.h"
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
class ImportProgressRow;
class StateContainer;

struct GitHubImportPanelOptions
{
    LibraryImportCalls calls;    // empty: over a client of its own that speaks with `tokens`
    ImportProgressFeed progress; // the account's; empty: no progress events
    ImportConnectHook onConnect; // empty: none (the screen fills the account's)
    // The account's token source for a client of its own; empty: its calls go out as nobody's.
    std::function<std::optional<QString>()> tokens;
};

// The repositories the user's GitHub account reaches, "Import" for each, and
// the workspace's running GitHub imports with their live progress. Lists live
// only while the panel does.
class GitHubImportPanel : public QWidget
{
    Q_OBJECT

public:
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

    StateContainer& _state;
    GitHubImportPanelOptions _options;
    QList<Json> _repos;
    bool _loading = false;
    std::optional<QString> _detail;
    QList<Json> _imports;
    QStringList _starting;
    std::unique_ptr<ImportProgressFollow> _live;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    AppButton* _refresh = nullptr;
    // ImportProgressRow has no meta-object of its own, so findChildren cannot tell it.
    QList<QPointer<ImportProgressRow>> _rows;
    int _importLoads = 0;
};

} // namespace tolvik
