#pragma once

#include "models/tasks/editor/task_suggestion.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class TaskSectionBusyButton;
class AppInteraction;

// The subtasks proposed for a task under "SUGGESTED": "Add all", "Dismiss all", and per row "Add"
// and "Dismiss suggestion". One acceptance at a time: while one runs, every other add does
// nothing; acceptFinished() ends it. Draws nothing without suggestions.
class TaskSuggestionList : public QWidget
{
    Q_OBJECT

public:
    explicit TaskSuggestionList(QWidget* parent = nullptr);

    void setSuggestions(const QList<TaskSuggestion>& suggestions, bool showRewards);
    const QList<TaskSuggestion>& suggestions() const { return _suggestions; }
    std::optional<QString> acceptingId() const { return _acceptingId; }
    bool acceptingAll() const { return _acceptingAll; }
    QString headerText() const;

    // What the buttons do.
    void acceptAll();
    void acceptOne(const QString& suggestionId);
    void dismissOne(const QString& suggestionId);
    void dismissAll();
    // The store answered the acceptance asked for last.
    void acceptFinished();

    // Per row: its title, whether it shows reward chips and which, and whether "Add" is busy.
    struct RowFacts
    {
        QString title;
        QStringList chips; // the chip texts, or "No reward"
        bool adding = false;
    };
    QList<RowFacts> rowFacts() const;

Q_SIGNALS:
    void acceptRequested(const QList<TaskSuggestion>& suggestions);
    void dismissRequested(const TaskSuggestion& suggestion);
    void dismissAllRequested();

private:
    void rebuild();
    void accept(const QList<TaskSuggestion>& list, const std::optional<QString>& id);

    QList<TaskSuggestion> _suggestions;
    bool _showRewards = false;
    std::optional<QString> _acceptingId;
    bool _acceptingAll = false;
    QVBoxLayout* _column = nullptr;
};

} // namespace tolvik
