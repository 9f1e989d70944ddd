#include "screens/document_viewers/primary_document_pane.h"

#include "screens/document_viewers/primary_document_host.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document_viewer_kinds.h"
#include "models/tasks/records/new_task.h"
#include "providers/auth/signed_in_user.h"
#include "providers/session/account_session_provider.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/document_viewers/document_pane_view.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/documents/task_detection_dialog.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPrimaryEmptyGlyph = 0xE0CC; // file-text

class EmptyGlyph final : public QWidget
{
public:
    explicit EmptyGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, rect(), kPrimaryEmptyGlyph, 32, currentTokens().color(ColorRole::TextSecondary));
    }
};

TaskPriority detectedPriority(const QString& text)
{
    if (text == QLatin1String("high"))
        return TaskPriority::high;
    if (text == QLatin1String("low"))
        return TaskPriority::low;
    return TaskPriority::medium;
}

std::optional<Instant> dueOf(const std::optional<QDate>& date)
{
    if (!date)
        return std::nullopt;
    return Instant::fromMillis(QDateTime(*date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
}

QCoro::Task<bool> confirmDetectedTasksInPanel(QWidget* context, QList<DetectedTask> tasks, QString documentTitle)
{
    QCoro::Task<std::optional<bool>> asking = showTaskDetectionDialog(context, std::move(tasks), std::move(documentTitle));
    // Dismissed without a button counts as no.
    co_return (co_await std::move(asking)).value_or(false);
}

} // namespace

PrimaryDocumentPane::PrimaryDocumentPane(StateContainer& state, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _state(state), _onClose(std::move(onClose)), _confirm(confirmDetectedTasksInPanel)
{
    setObjectName(QStringLiteral("primaryDocumentPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listen(state.read(activeDocumentProvider), this, [this](const std::optional<Document>&) { rebuild(); });
    listen(state.read(liveDocumentEditorsProvider), this, [this](const QSet<QString>&) { rebuild(); });
    auto& creation = state.read(documentCreationStateProvider);
    _lastTasks = creation.state().detectedTasks.value_or(QList<DetectedTask>());
    listen(creation, this, [this](const DocumentCreationState&) { onCreationState(); });
    rebuild();
}

PrimaryDocumentPane::~PrimaryDocumentPane()
{
    _alive.invalidate();
}

DocumentPaneView* PrimaryDocumentPane::paneView() const
{
    return _view.data();
}

bool PrimaryDocumentPane::wideWindow() const
{
    return window()->width() >= DocumentPaneView::kWideFrom;
}

void PrimaryDocumentPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Never rebuilt from inside its own resize: the page it would make can hand this very resize
    // out again before it returns.
    if (_builtWide != wideWindow())
        _rebuildLater.request();
}

void PrimaryDocumentPane::rebuild()
{
    if (_rebuilding) {
        _rebuildLater.request();
        return;
    }
    _rebuilding = true;
    const auto done = qScopeGuard([this] { _rebuilding = false; });
    const bool wide = wideWindow();
    _builtWide = wide;
    const std::optional<Document> active = _state.read(activeDocumentProvider).state();
    if (!active) {
        if (_host) {
            _host->deleteLater();
            _host = nullptr;
            _view = nullptr;
        }
        _documentId.clear();
        if (wide && !_empty) {
            auto* empty = new QWidget(this);
            empty->setObjectName(QStringLiteral("documentsEmptyState"));
            auto* column = new QVBoxLayout(empty);
            column->addStretch(1);
            column->addWidget(new EmptyGlyph(empty), 0, Qt::AlignHCenter);
            column->addSpacing(12);
            auto* title = new QLabel(kEmptyTitle, empty);
            title->setFont(AppleTypography::bodyStyle().toFont());
            title->setAlignment(Qt::AlignHCenter);
            column->addWidget(title);
            column->addSpacing(4);
            auto* text = new QLabel(kEmptyText, empty);
            text->setFont(AppleTypography::captionStyle().toFont());
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
            text->setPalette(palette);
            text->setAlignment(Qt::AlignHCenter);
            column->addWidget(text);
            column->addStretch(1);
            layout()->addWidget(empty);
            _empty = empty;
        } else if (!wide && _empty) {
            _empty->deleteLater();
            _empty = nullptr;
        }
        return;
    }
    if (_empty) {
        _empty->deleteLater();
        _empty = nullptr;
    }
    DocumentPaneInputs inputs;
    inputs.document = *active;
    inputs.live = _state.read(liveDocumentEditorsProvider).state().contains(active->id);
    inputs.onClose = _onClose;
    inputs.showLinkedWork = true;
    if (_view && _documentId == active->id) {
        _view->setInputs(std::move(inputs));
        return;
    }
    _documentId = active->id;
    auto* view = new DocumentPaneView(_state, std::move(inputs));
    const QString key = QStringLiteral("document:") + active->id;
    const std::shared_ptr<const PrimaryDocumentHost> hostOf = _state.read(primaryDocumentHostProvider).state();
    if (hostOf && *hostOf) {
        QWidget* host = (*hostOf)(_host, key, view, this);
        if (host != _host) {
            _host = host;
            layout()->addWidget(host);
        }
    } else {
        // Unwrapped, the page is its own host.
        if (_host)
            _host->deleteLater();
        _host = view;
        layout()->addWidget(view);
    }
    _view = view;
}

QString PrimaryDocumentPane::createdTasksText(int tasks, int subtasks)
{
    QString text = QStringLiteral("Created %1 task(s)").arg(tasks);
    if (subtasks > 0)
        text += QStringLiteral(" with %1 subtask(s)").arg(subtasks);
    return text;
}

void PrimaryDocumentPane::onCreationState()
{
    const DocumentCreationState& next = _state.read(documentCreationStateProvider).state();
    if (!next.createdDocument || !next.detectedTasks || next.detectedTasks->isEmpty())
        return;
    // The list last offered is not offered again, whether the state changed for another reason
    // or a new document yielded the same tasks.
    if (!_lastTasks.isEmpty() && sameDetectedTasks(_lastTasks, *next.detectedTasks))
        return;
    _lastTasks = *next.detectedTasks;
    const QList<DetectedTask> tasks = *next.detectedTasks;
    const Document created = *next.createdDocument;
    QTimer::singleShot(0, this, [this, tasks, created] {
        spawn(offerTasks(tasks, created.id, created.title), "document task detection");
    });
}

QCoro::Task<void> PrimaryDocumentPane::offerTasks(QList<DetectedTask> tasks, QString documentId, QString title)
{
    const AliveGuard alive = _alive.guard();
    // Cleared first, so the same tasks are not offered again.
    _state.read(documentCreationStateProvider).clearState();
    QPointer<PrimaryDocumentPane> self(this);
    const bool confirmed = co_await _confirm(this, tasks, title);
    if (!alive || !self || !confirmed)
        co_return;
    co_await createTasks(std::move(tasks), std::move(documentId));
}

QCoro::Task<void> PrimaryDocumentPane::createTasks(QList<DetectedTask> tasks, QString documentId)
{
    Q_UNUSED(documentId) // the created tasks are not linked to the document
    const AliveGuard alive = _alive.guard();
    SnackBarRequest outcome;
    outcome.durationMs = 3000;
    try {
        const std::optional<QString> userId = sessionUserId(_state);
        if (!userId)
            co_return;
        TaskNotifier& store = _state.read(taskProvider);
        int createdTasks = 0;
        int createdSubtasks = 0;
        for (const DetectedTask& detected : tasks) {
            NewTaskRequest request;
            request.creatorId = *userId;
            request.description = detected.description;
            request.title = detected.title;
            request.questDocument = QString();
            request.status = TaskStatus::backlog;
            request.priority = detectedPriority(detected.priority);
            request.dueDate = dueOf(detected.dueDate);
            std::optional<Task> made;
            try {
                made = co_await store.creates().createTask(request);
            } catch (const std::exception&) {
                made.reset(); // this one is skipped with its subtasks
            }
            if (!alive)
                co_return;
            if (!made)
                continue;
            ++createdTasks;
            for (const DetectedSubtask& sub : detected.subtasks.value_or(QList<DetectedSubtask>())) {
                NewTaskRequest child;
                child.creatorId = *userId;
                child.description = sub.description;
                child.title = sub.title;
                child.questDocument = QString();
                child.status = TaskStatus::backlog;
                child.priority = request.priority;
                child.parentIds = {(*made)->id};
                std::optional<Task> madeChild;
                try {
                    madeChild = co_await store.creates().createTask(child);
                } catch (const std::exception&) {
                    madeChild.reset();
                }
                if (!alive)
                    co_return;
                if (madeChild)
                    ++createdSubtasks;
            }
        }
        outcome.text = createdTasksText(createdTasks, createdSubtasks);
        outcome.tone = SnackBarTone::success;
    } catch (const std::exception&) {
        outcome.text = kTasksFailed;
        outcome.tone = SnackBarTone::failure;
    }
    if (!alive)
        co_return;
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        host->dismissCurrent();
        host->show(outcome);
    }
}

} // namespace tolvik
