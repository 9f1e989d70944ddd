#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tolvik {

// The terminal execution a task's pane shows in place of its page.
struct TaskTerminalShown
{
    QString executionId;
    // The run's label ("Terminal" when it has no title) and its status text; empty while the
    // task's runs are not read yet.
    QString label;
    QString status;

    bool operator==(const TaskTerminalShown&) const = default;
};

// A task's place in the workspace: its page, or the terminal execution named by the location in
// its place while the page stays alive out of sight (its edits and scroll kept). The page is
// given once and belongs to the pane's caller: it is handed back by takePage(), never deleted
// here unless still inside when the pane goes.
class TaskTerminalPane : public QWidget
{
public:
    TaskTerminalPane(QString taskId, QWidget* page, QWidget* parent = nullptr);

    const QString& taskId() const { return _taskId; }
    void setTaskId(const QString& taskId) { _taskId = taskId; }
    // None: the page shows.
    void setTerminal(std::optional<TaskTerminalShown> terminal);
    const std::optional<TaskTerminalShown>& terminal() const { return _terminal; }
    bool showsPage() const;
    QWidget* page() const { return _page; }
    // Takes the page out (for another place); the pane then shows nothing in its place.
    QWidget* takePage();
    void setPage(QWidget* page);
    // The terminal's panel while one is named.
    QWidget* terminalPanel() const { return _panel; }
    // Makes the live terminal of an execution; without one the panel names the execution only.
    void setViewerFactory(std::function<QWidget*(const QString& executionId)> factory) { _makeViewer = std::move(factory); }
    QWidget* viewer() const { return _viewer; }

private:

    QString _taskId;
    QStackedWidget* _stack = nullptr;
    QPointer<QWidget> _page;
    QWidget* _panel = nullptr;
    QLabel* _title = nullptr;
    QLabel* _status = nullptr;
    QLabel* _note = nullptr;
    std::optional<TaskTerminalShown> _terminal;
    std::function<QWidget*(const QString& executionId)> _makeViewer;
    QPointer<QWidget> _viewer;
    QString _viewerExecution;
};

} // namespace tolvik
