#pragma once

#include "models/documents/document.h"
#include "models/tasks/records/task.h"
#include "widgets/tasks/sections/task_section.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
class TaskEntityRow;
class TaskSectionAddPill;
class TaskSectionError;

// What the documents section asks of the backend, read at each call.
struct TaskDocumentsCalls
{
    std::function<QCoro::Task<QList<Document>>(QStringList ids)> byIds;
    std::function<QCoro::Task<QList<Document>>(QString query, std::optional<QString> teamId)> search;
    std::function<QCoro::Task<QList<Document>>(int limit, std::optional<QString> teamId)> recent;
    // A blank document; none when the creation failed.
    std::function<QCoro::Task<std::optional<Document>>(std::optional<QString> teamId)> create;

    // The window's documents client and creation holder.
    static TaskDocumentsCalls forWindow(StateContainer& state);
};

// "Documents" of the task page: one row per attached id (in order, duplicates too), opened by a
// tap; when editable, attaching through the link picker, "New document" and detaching. The
// section never writes the task: it hands the new id list to its owner.
class TaskDocumentsSection : public TaskSection
{
    Q_OBJECT

public:
    static constexpr int kRecentLimit = 20;

    struct Inputs
    {
        Task task;
        bool editable = false;
        std::function<void(const QStringList& ids)> onChange;
        // Opens a loaded document; none: the document route.
        std::function<void(const Document& document)> onOpen;
        // Goes to an app location (the document route).
        std::function<void(const QString& location)> navigate;
        TaskDocumentsCalls calls;
    };

    explicit TaskDocumentsSection(Inputs inputs, QWidget* parent = nullptr);
    ~TaskDocumentsSection() override;

    // The owner's newer copy of the task: reloads only when the number of ids changed.
    void setTask(const Task& task);

    TaskSectionAddPill* addPill() const { return _add; }
    TaskSectionError* errorLine() const { return _error; }
    QList<TaskEntityRow*> rows() const { return _rows; }
    QStringList rowTitles() const;
    bool isLoading() const { return _loading; }
    bool hasFailed() const { return _failed; }
    QString emptyCaption() const;

    [[nodiscard]] QCoro::Task<void> load();
    void attach(const QString& id);
    void detach(const QString& id);
    void open(int row);
    [[nodiscard]] QCoro::Task<void> createDocument();
    [[nodiscard]] QCoro::Task<TaskLinkPage> searchDocuments(QString query, std::optional<QString> cursor);

private:
    QStringList ids() const;
    void render();
    void openPicker();

    Inputs _in;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
    TaskSectionAddPill* _add = nullptr;
    TaskSectionError* _error = nullptr;
    QWidget* _empty = nullptr;
    QList<TaskEntityRow*> _rows;
    QHash<QString, Document> _loaded;
    bool _loading = false;
    bool _failed = false;
};

} // namespace tolvik
