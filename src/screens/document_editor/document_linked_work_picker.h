#pragma once

#include "providers/tasks/links/task_property_calls.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// A task's attached documents after linking (each id once, in order, the document last unless
// there) or unlinking (every occurrence gone).
QStringList attachedDocumentsWith(const QStringList& ids, const QString& documentId, bool attach);

// What the picker asks of the window; forWindow reads its account, tests hand in their own.
struct DocumentLinkedWorkCalls
{
    std::function<QCoro::Task<TaskLinkSearchPage>(QString query, std::optional<QString> cursor,
                                                 std::optional<QString> teamId)>
        searchTasks;
    // True when the task now stands as edited.
    std::function<QCoro::Task<bool>(QString taskId, std::function<QStringList(const QStringList&)> edit)>
        editAttachedDocuments;
    std::function<bool()> goalsShown;
    // Replaces the current snack bar with a failure.
    std::function<void(QWidget* context, const QString& text)> notifyFailure;
    // Opens the picker; TaskLinkPicker::show in the app.
    std::function<QCoro::Task<void>(QWidget* context, QStringList linkedIds, QString kind,
                                    std::function<void(QString)> onPick, TaskLinkPickerOptions options)>
        showPicker;

    static DocumentLinkedWorkCalls forWindow(StateContainer& state);
};

struct DocumentLinkedWorkRequest
{
    QWidget* anchor = nullptr; // the control the picker opens from
    QString documentId;
    QStringList linkedIds; // the tasks and goals linked now
    std::function<void()> onChanged; // after each link or unlink the server took
    std::optional<QString> teamId;   // limits the search to that team's workspace
};

// Opens the task link picker for a document and returns at once: each tick links a task to the
// document and each untick unlinks it, written to the task at once; "Couldn't link it" or
// "Couldn't unlink it" when refused. Goals, strategies and milestones are offered only where goals
// are shown.
void pickDocumentLinkedWork(StateContainer& state, DocumentLinkedWorkRequest request);
void pickDocumentLinkedWork(DocumentLinkedWorkRequest request, DocumentLinkedWorkCalls calls);

} // namespace tolvik
