#pragma once

#include "models/linked_work/history_entry.h"
#include "providers/history/entity_history_calls.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DocHistoryList;
class StateContainer;

struct DocHistoryPanelConfig
{
    QString entityKey; // "TASK_<id>" or "DOC_<id>"
    std::function<void(const HistoryEntry&)> onPreview; // none: rows do not open
    std::function<void()> onRestored;
    int reloadCounter = 0;
    // Asks before a restore; none: the adaptive panel "Restore version?".
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)> confirm;
    // Reaches the account; none: the window's.
    std::optional<EntityHistoryCalls> calls;
};

// An entity's version history, loaded when made, on "Retry", after a restore and when the key or
// the reload counter changes; a reload keeps the rows on screen. A restore asks first, then says
// "Version restored" or "Couldn't restore that version".
class DocHistoryPanel : public QWidget
{
    Q_OBJECT

public:
    DocHistoryPanel(StateContainer& state, DocHistoryPanelConfig config, QWidget* parent = nullptr);
    ~DocHistoryPanel() override;

    // A new key or counter loads again; the same ones change nothing.
    void setSource(const QString& entityKey, int reloadCounter);
    const QString& entityKey() const { return _config.entityKey; }
    DocHistoryList* list() const { return _list; }
    bool loading() const { return _loading; }

    // Asks to restore `entry`'s version; entries without a number are not restored.
    void restore(const HistoryEntry& entry);
    void reload();

private:
    [[nodiscard]] static QCoro::Task<void> load(QPointer<DocHistoryPanel> self, quint64 generation);
    [[nodiscard]] static QCoro::Task<void> runRestore(QPointer<DocHistoryPanel> self, HistoryEntry entry);
    void show();
    Instant now() const;

    QPointer<StateContainer> _state;
    DocHistoryPanelConfig _config;
    EntityHistoryCalls _calls;
    DocHistoryList* _list = nullptr;
    QList<HistoryEntry> _entries;
    bool _loading = true;
    bool _failed = false;
    std::optional<QString> _restoringId;
    quint64 _generation = 0;
};

} // namespace tolvik
