#include "screens/tasks/editor/sections/task_documents_section.h"

#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "providers/documents/document_reads.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

constexpr char32_t kTaskDocumentGlyph = 0xE0CC; // file-text, as the other documents rows
constexpr char32_t kTaskNewDocumentGlyph = 0xE13D; // plus

} // namespace

TaskDocumentsCalls TaskDocumentsCalls::forWindow(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    TaskDocumentsCalls calls;
    calls.byIds = [window](QStringList ids) -> QCoro::Task<QList<Document>> {
        if (!window)
            throw std::runtime_error("The window is gone");
        co_return co_await window->read(documentReadsProvider).byIds(std::move(ids));
    };
    calls.search = [window](QString query, std::optional<QString> teamId) -> QCoro::Task<QList<Document>> {
        if (!window)
            throw std::runtime_error("The window is gone");
        co_return co_await window->read(documentReadsProvider).search(std::move(query), teamId);
    };
    calls.recent = [window](int limit, std::optional<QString> teamId) -> QCoro::Task<QList<Document>> {
        if (!window)
            throw std::runtime_error("The window is gone");
        co_return co_await window->read(documentReadsProvider).recent(limit, teamId);
    };
    calls.create = [window](std::optional<QString> teamId) -> QCoro::Task<std::optional<Document>> {
        if (!window)
            co_return std::nullopt;
        co_return co_await window->read(documentCreationStateProvider).createDocument(QString(), teamId);
    };
    return calls;
}

TaskDocumentsSection::TaskDocumentsSection(Inputs inputs, QWidget* parent)
    : TaskSection(QStringLiteral("Documents"), new QWidget, int(inputs.task->attachedDocumentIds.size()), parent),
      _in(std::move(inputs))
{
    setObjectName(QStringLiteral("task-section-documents"));
    _body = child();
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    if (_in.editable) {
        _add = new TaskSectionAddPill(QStringLiteral("Add document"));
        _add->setSemanticLabel(QStringLiteral("Add or remove documents"));
        connect(_add, &AppInteraction::tapped, this, [this] { openPicker(); });
        setTrailing(_add);
    }
    render();
    spawn(load(), "load a task's documents");
}

TaskDocumentsSection::~TaskDocumentsSection() = default;

QStringList TaskDocumentsSection::ids() const
{
    return _in.task->attachedDocumentIds;
}

void TaskDocumentsSection::setTask(const Task& task)
{
    const bool reload = task->attachedDocumentIds.size() != ids().size();
    _in.task = task;
    setCount(int(ids().size()));
    render();
    if (reload)
        spawn(load(), "reload a task's documents");
}

QStringList TaskDocumentsSection::rowTitles() const
{
    QStringList titles;
    for (const TaskEntityRow* row : _rows)
        titles << row->inputs().title;
    return titles;
}

QString TaskDocumentsSection::emptyCaption() const
{
    auto* label = qobject_cast<QLabel*>(_empty);
    return label ? label->text() : QString();
}

void TaskDocumentsSection::render()
{
    // Rows are few (a task's attachments): they are made again on every change.
    qDeleteAll(_rows);
    _rows.clear();
    delete _error;
    _error = nullptr;
    delete _empty;
    _empty = nullptr;
    if (_failed) {
        _error = new TaskSectionError(QStringLiteral("Couldn't load linked documents"), _loading);
        connect(_error, &TaskSectionError::retryRequested, this, [this] { spawn(load(), "retry a task's documents"); });
        _column->addWidget(_error);
    }
    const QStringList attached = ids();
    for (int i = 0; i < attached.size(); ++i) {
        const QString& id = attached[i];
        TaskEntityRowInputs row;
        row.icon = kTaskDocumentGlyph;
        const auto it = _loaded.constFind(id);
        row.title = it != _loaded.constEnd() ? it->title
                    : _loading               ? QStringLiteral("Loading…")
                                             : QStringLiteral("Unavailable document");
        row.opens = true;
        row.removable = _in.editable;
        auto* view = new TaskEntityRow(row);
        connect(view, &TaskEntityRow::tapped, this, [this, i] { open(i); });
        connect(view, &TaskEntityRow::removeRequested, this, [this, id] { detach(id); });
        _column->addWidget(view);
        _rows << view;
    }
    if (!_in.editable && attached.isEmpty()) {
        auto* caption = new QLabel(QStringLiteral("No documents"));
        caption->setFont(AppleTypography::captionStyle().toFont());
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, currentTokens().ink(50));
        caption->setPalette(palette);
        _empty = caption;
        _column->addWidget(caption);
    }
    _body->setVisible(_failed || !attached.isEmpty() || _empty);
}

QCoro::Task<void> TaskDocumentsSection::load()
{
    QPointer<TaskDocumentsSection> self(this);
    const QStringList attached = ids();
    if (attached.isEmpty()) {
        _loaded.clear();
        _failed = false;
        render();
        co_return;
    }
    _loading = true;
    _failed = false;
    render();
    try {
        QCoro::Task<QList<Document>> reading = _in.calls.byIds(attached);
        const QList<Document> documents = co_await std::move(reading);
        if (!self)
            co_return;
        _loaded.clear();
        for (const Document& document : documents)
            _loaded.insert(document.id, document);
        _loading = false;
    } catch (...) {
        if (!self)
            co_return;
        // The titles loaded before stay.
        logCaughtFailure(logCategory("documents"), "loading a task's documents");
        _loading = false;
        _failed = true;
    }
    render();
}

void TaskDocumentsSection::attach(const QString& id)
{
    const QStringList attached = ids();
    if (attached.contains(id) || !_in.onChange)
        return;
    _in.onChange(attached + QStringList{id});
}

void TaskDocumentsSection::detach(const QString& id)
{
    QStringList rest = ids();
    rest.removeAll(id);
    if (_in.onChange)
        _in.onChange(rest);
}

void TaskDocumentsSection::open(int row)
{
    const QStringList attached = ids();
    if (row < 0 || row >= attached.size())
        return;
    const QString& id = attached[row];
    const auto it = _loaded.constFind(id);
    if (_in.onOpen && it != _loaded.constEnd()) {
        _in.onOpen(*it);
        return;
    }
    if (_in.navigate)
        _in.navigate(documentRoute(id));
}

QCoro::Task<void> TaskDocumentsSection::createDocument()
{
    QPointer<TaskDocumentsSection> self(this);
    QCoro::Task<std::optional<Document>> creating = _in.calls.create(_in.task->teamId);
    const std::optional<Document> created = co_await std::move(creating);
    if (!self)
        co_return;
    if (!created) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(this)) {
            SnackBarRequest request;
            request.text = QStringLiteral("Couldn't create the document");
            request.durationMs = 4000;
            request.tone = SnackBarTone::failure;
            snacks->show(request);
        }
        co_return;
    }
    attach(created->id);
}

QCoro::Task<TaskLinkPage> TaskDocumentsSection::searchDocuments(QString query, std::optional<QString>)
{
    const QString trimmed = query.trimmed();
    QList<Document> documents;
    if (!trimmed.isEmpty()) {
        QCoro::Task<QList<Document>> searching = _in.calls.search(trimmed, _in.task->teamId);
        documents = co_await std::move(searching);
    } else {
        QCoro::Task<QList<Document>> listing = _in.calls.recent(kRecentLimit, _in.task->teamId);
        documents = co_await std::move(listing);
    }
    TaskLinkPage page;
    for (const Document& document : documents)
        page.options << TaskLinkOption{document.id, document.title};
    co_return page;
}

void TaskDocumentsSection::openPicker()
{
    QPointer<TaskDocumentsSection> self(this);
    TaskLinkPickerOptions options;
    options.anchor = _add;
    options.searchPage = [self](QString query, std::optional<QString> cursor) -> QCoro::Task<TaskLinkPage> {
        if (!self)
            co_return TaskLinkPage{};
        co_return co_await self->searchDocuments(std::move(query), std::move(cursor));
    };
    TaskLinkAction create;
    create.label = QStringLiteral("New document");
    create.icon = kTaskNewDocumentGlyph;
    create.primary = true;
    create.closesPicker = false;
    create.run = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->createDocument();
    };
    options.actions << create;
    auto onPick = [self](QString id) {
        if (self)
            self->attach(id);
    };
    spawn(TaskLinkPicker::show(this, ids(), QStringLiteral("document"), std::move(onPick), std::move(options)),
          "pick documents for a task");
}

} // namespace tolvik
