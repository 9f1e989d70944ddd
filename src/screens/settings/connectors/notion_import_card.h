#pragma once

#include "models/imports/external_import.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class ImportTrail;
class SourceImports;
class StateContainer;
class ThemedLabel;
struct SourceImportsOptions;

// What the Notion import card shows for the holder's state: the text, the
// trail with "Sync" or "Retry", the reconnect note and the error line.
class NotionImportBody : public QWidget
{
    Q_OBJECT

public:
    // `first`: the source's first import; `syncing`: a sync runs.
    NotionImportBody(std::optional<ExternalImport> first, bool syncing, bool online, bool refused,
                     std::optional<QString> error, std::function<void()> onSync, QWidget* parent = nullptr);

    ImportTrail* trail() const { return _trail; }
    // Empty when no error line shows.
    QString errorLine() const { return _errorText; }
    bool showsReconnect() const { return _reconnect != nullptr; }

private:
    ImportTrail* _trail = nullptr;
    QWidget* _reconnect = nullptr;
    QString _errorText;
};

// The "Notion import" card: the user's Notion import over the shared import
// holder, with "Sync". `refused`: every Notion account stopped accepting it.
class NotionImportCard : public QWidget
{
    Q_OBJECT

public:
    NotionImportCard(StateContainer& state, bool refused, QWidget* parent = nullptr);
    // Starts the sync and yields its effect text; empty: the service's Notion sync.
    using SyncAction = std::function<QCoro::Task<QString>()>;
    // Tests hand in their own service, router and sync.
    NotionImportCard(StateContainer& state, bool refused, const SourceImportsOptions& options,
                     SyncAction syncAction = {}, QWidget* parent = nullptr);

    SourceImports* imports() const { return _imports; }
    NotionImportBody* body() const { return _body; }
    [[nodiscard]] QCoro::Task<void> sync();

private:
    void build(const SourceImportsOptions& options, SyncAction syncAction);
    void redrawBody();

    QPointer<StateContainer> _state;
    bool _refused;
    std::optional<QString> _error;
    SourceImports* _imports = nullptr;
    QPointer<NotionImportBody> _body;
};

} // namespace tolvik
