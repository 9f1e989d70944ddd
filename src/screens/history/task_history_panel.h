#pragma once

#include "models/linked_work/history_entry.h"
#include "screens/history/doc_history_panel.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class AppIconButton;
class StateContainer;

struct TaskHistoryPanelConfig
{
    QString entityKey; // "TASK_<id>" for a task or goal, "DOC_<id>" for a file
    bool docked = false; // beside the page: a hairline on its left
    std::function<void()> onClose;
    std::function<void(const HistoryEntry&)> onPreview; // none: versions do not open
    std::function<void()> onRestored;
    // For tests and galleries; none: the window's account and the adaptive confirmation.
    std::optional<EntityHistoryCalls> calls;
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)> confirm;
};

// The "Version history" column of a task, goal or file page: a header with its close button
// over the entity's history list.
class TaskHistoryPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 44;

    TaskHistoryPanel(StateContainer& state, TaskHistoryPanelConfig config, QWidget* parent = nullptr);

    // Another entity reloads the list; the same one keeps it.
    void setEntityKey(const QString& entityKey);
    void setDocked(bool docked);
    bool docked() const { return _docked; }
    DocHistoryPanel* history() const { return _history; }
    AppIconButton* closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _docked = false;
    DocHistoryPanel* _history = nullptr;
    AppIconButton* _close = nullptr;
};

} // namespace tolvik
