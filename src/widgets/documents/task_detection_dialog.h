#pragma once

#include "models/documents/detected_task.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AdaptivePanel;
class AppBadge;

// "Found 3 task(s) with 2 subtask(s) in "Plan".": the subtask part only when there are any.
QString taskDetectionSummary(const QList<DetectedTask>& tasks, const QString& documentTitle);
// Day/month/year without leading zeros: 5/3/2025.
QString detectedDueDateText(const QDate& date);

// The card of one detected task: its number, its priority unless medium, the title, and the
// description, due date and subtask count when it has them.
class TaskDetectionCard : public QWidget
{
public:
    TaskDetectionCard(const DetectedTask& task, int index, QWidget* parent = nullptr);

    AppBadge* numberBadge() const { return _number; }
    AppBadge* priorityBadge() const { return _priority; } // none for "medium"
    // Every text line under the badges, in order.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppBadge* _number = nullptr;
    AppBadge* _priority = nullptr;
    QStringList _lines;
};

// The body of "Tasks Detected in Document": the summary, the cards (scrolling when many) and the
// question.
class TaskDetectionDialogBody : public QWidget
{
public:
    TaskDetectionDialogBody(const QList<DetectedTask>& tasks, const QString& documentTitle, QWidget* parent = nullptr);

    QString summaryText() const { return _summary; }
    QList<TaskDetectionCard*> cards() const { return _cards; }

private:
    QString _summary;
    QList<TaskDetectionCard*> _cards;
};

// The panel of "Tasks Detected in Document" with "Cancel" (answering false) and "Add to Tasks"
// (true); showTaskDetectionDialog shows it.
AdaptivePanel* makeTaskDetectionPanel(const QList<DetectedTask>& tasks, const QString& documentTitle,
                                      std::function<void(bool added)> answer);

// Offers the tasks found in a document: true for "Add to Tasks", false for "Cancel", none when
// dismissed otherwise.
[[nodiscard]] QCoro::Task<std::optional<bool>> showTaskDetectionDialog(QWidget* context, QList<DetectedTask> tasks,
                                                                       QString documentTitle);

} // namespace tolvik
