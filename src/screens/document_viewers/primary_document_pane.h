#pragma once

#include "models/documents/detected_task.h"
#include "utils/async/alive_token.h"
#include "utils/async/next_turn_call.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class DocumentPaneView;
class StateContainer;

// Asks the user which detected tasks to make; true to make them. The window's is a modal dialog.
using ConfirmDetectedTasks = std::function<QCoro::Task<bool>(QWidget* context, QList<DetectedTask> tasks,
                                                             QString documentTitle)>;

// The primary pane of the documents screen: the active document in a pane view (hosted so a
// linked column's item can become the page), the empty state from 768 points of width, and the
// tasks detected in a newly created document made into tasks once the user confirms them.
class PrimaryDocumentPane : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kEmptyTitle = QStringLiteral("Select a document from the sidebar");
    static inline const QString kEmptyText = QStringLiteral("Browse documents in the sidebar to open them here");
    static inline const QString kTasksFailed = QStringLiteral("Error creating tasks. Please try again.");

    PrimaryDocumentPane(StateContainer& state, std::function<void()> onClose, QWidget* parent = nullptr);
    ~PrimaryDocumentPane() override;

    void setConfirmDetectedTasks(ConfirmDetectedTasks confirm) { _confirm = std::move(confirm); }

    DocumentPaneView* paneView() const;
    // The empty state shown, or null.
    QWidget* emptyState() const { return _empty.data(); }

    // "Created N task(s)" with " with M subtask(s)" when any subtask was made.
    static QString createdTasksText(int tasks, int subtasks);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    bool wideWindow() const;
    void onCreationState();
    [[nodiscard]] QCoro::Task<void> offerTasks(QList<DetectedTask> tasks, QString documentId, QString title);
    [[nodiscard]] QCoro::Task<void> createTasks(QList<DetectedTask> tasks, QString documentId);

    StateContainer& _state;
    std::function<void()> _onClose;
    ConfirmDetectedTasks _confirm;
    QPointer<QWidget> _host; // the wrapped page, or the page itself
    QPointer<DocumentPaneView> _view;
    QPointer<QWidget> _empty;
    QString _documentId;
    QList<DetectedTask> _lastTasks;
    // The width class the pane was last built for; a resize rebuilds only when it changes.
    std::optional<bool> _builtWide;
    bool _rebuilding = false;
    // Rendering any widget of the window hands out pending resizes at once, so a resize may come
    // while the pane is building its page: rebuilds asked for then wait for the next turn.
    NextTurnCall _rebuildLater{this, [this] { rebuild(); }};
    AliveToken _alive;
};

} // namespace tolvik
