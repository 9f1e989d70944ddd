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
    // A second execution shown beside it (never the same one).
    std::optional<QString> split;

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
    // Makes the live terminal of an execution, the main one or the one beside it; without a
    // factory the panel names the execution only.
    using ViewerFactory = std::function<QWidget*(const QString& executionId, bool beside)>;
    void setViewerFactory(ViewerFactory factory) { _makeViewer = std::move(factory); }
    QWidget* viewer() const { return _viewer; }
    QWidget* splitViewer() const { return _splitViewer; }

private:
    void showViewers();

    QString _taskId;
    QStackedWidget* _stack = nullptr;
    QPointer<QWidget> _page;
    QWidget* _panel = nullptr;
    QLabel* _title = nullptr;
    QLabel* _status = nullptr;
    QLabel* _note = nullptr;
    std::optional<TaskTerminalShown> _terminal;
    ViewerFactory _makeViewer;
    QWidget* _viewers = nullptr; // the main viewer, and the split one beside it
    QWidget* _divider = nullptr;
    QPointer<QWidget> _viewer;
    QString _viewerExecution;
    QPointer<QWidget> _splitViewer;
    QString _splitExecution;
};

} // namespace tolvik
