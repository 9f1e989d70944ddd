#pragma once

#include "models/imports/external_import.h"
#include "providers/connectors/library_import_calls.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {


// The first row as an import when `key` is none; otherwise the first row whose
// "source_ref", trimmed and lower-cased, equals the key treated the same way.
std::optional<ExternalImport> sourceImportFor(const QList<Json>& rows, const std::optional<QString>& key);
// The rows whose "source_type" is `sourceType`, in their order.
QList<Json> importsOfSource(const QList<Json>& rows, const QString& sourceType);

struct SourceImportsOptions
{
    LibraryImportCalls calls;  // empty: over a client of its own that speaks with `tokens`
    ImportProgressFeed progress; // the account's; empty: no progress events
    ImportConnectHook onConnect; // empty: none (the screen fills the account's)
    // The account's token source for a client of its own; empty: its calls go out as nobody's.
    std::function<std::optional<QString>()> tokens;
};

// The user's imports of one source type, kept current from "import.progress"
// events and caught up at once and on every gateway opening. It has no look of
// its own: the host's content builder draws it on every change.
class SourceImports : public QWidget
{
    Q_OBJECT

public:
    // Starts a sync of the key's source; yields the backend's effect text.
    using SyncAction = std::function<QCoro::Task<QString>(std::optional<QString> key)>;
    // What to show for the current state; `self` is also the new content's parent.
    using ContentBuilder = std::function<QWidget*(SourceImports& self)>;

    using Options = SourceImportsOptions;

    SourceImports(QString sourceType, SyncAction syncAction, ContentBuilder builder, Options options = {},
                  QWidget* parent = nullptr);
    ~SourceImports() override;

    const QString& sourceType() const { return _sourceType; }
    const QList<Json>& rows() const { return _rows; }
    std::optional<ExternalImport> importFor(const std::optional<QString>& key) const;
    bool isSyncing(const std::optional<QString>& key) const;
    // Runs a sync, then reloads; a failure reaches the caller unchanged.
    [[nodiscard]] QCoro::Task<QString> sync(std::optional<QString> key);
    // Deletes the import, then drops its rows; a failure keeps them and reaches the caller.
    [[nodiscard]] QCoro::Task<void> remove(ExternalImport item);

    // Catch-ups finished (tests wait on it).
    int loads() const { return _loads; }
    // Draws the host's content again, for state the host keeps itself.
    void redraw();

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> load();
    [[nodiscard]] QCoro::Task<void> applyProgress(Json data);
    void setRows(QList<Json> rows);
    void setSyncing(const std::optional<QString>& key, bool on);

    QString _sourceType;
    SyncAction _syncAction;
    ContentBuilder _builder;
    Options _options;
    QList<Json> _rows;
    QList<std::optional<QString>> _syncing;
    std::unique_ptr<ImportProgressFollow> _live;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    int _loads = 0;
};

// A bar filled to a value, or moving back and forth without one.
class ImportProgressBar : public QWidget
{
public:
    explicit ImportProgressBar(std::optional<double> value, QWidget* parent = nullptr);
    std::optional<double> value() const { return _value; }
    QSize sizeHint() const override { return QSize(120, 4); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<double> _value;
    QTimer _motion;
    int _phase = 0;
};

// One import as a tinted row: its status icon, source and status text, a
// failed import's message, and while it runs a progress bar.
class ImportProgressRow : public QWidget
{
public:
    explicit ImportProgressRow(ExternalImport item, QWidget* parent = nullptr);

    // "Done", "Failed", the status as received without a file count, else "3 / 10 files".
    static QString statusText(const ExternalImport& item);

    const ExternalImport& import() const { return _import; }
    ImportProgressBar* bar() const { return _bar; }
    QWidget* errorLine() const { return _error; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExternalImport _import;
    ImportProgressBar* _bar = nullptr;
    QWidget* _error = nullptr;
};

// The catch-up of an import list that `owner` shows: each progress event goes
// to `apply`, and `fetch` reads the list again after every gateway opening;
// neither runs once the owner is gone.
template <typename Owner>
std::unique_ptr<ImportProgressFollow> importProgressCatchUp(Owner* owner, const ImportProgressFeed& progress,
                                                            ImportConnectHook onConnect,
                                                            QCoro::Task<void> (Owner::*apply)(Json),
                                                            QCoro::Task<void> (Owner::*fetch)(),
                                                            std::optional<QString> sourceType = std::nullopt)
{
    // The follow checks the owner before each call.
    return std::make_unique<ImportProgressFollow>(
        owner, progress, std::move(onConnect), [owner, apply](Json data) { return (owner->*apply)(std::move(data)); },
        [owner, fetch] { return (owner->*fetch)(); }, std::move(sourceType));
}

} // namespace tolvik
