#pragma once

#include "core/document_editor/editor_records.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

class EditorBridge;

// An editing surface's handle on its editor, whichever web view and bridge serve it now. The view
// attaches, detaches and marks it ready; until ready, content and focus are dropped, comment
// highlights are kept for the next start and inserts wait in order.
class WebEditorController : public QObject
{
    Q_OBJECT

public:
    explicit WebEditorController(QObject* parent = nullptr);

    bool isReady() const { return _ready; }
    EditorBridge* bridge() const { return _bridge; }

    // The view's side. The bridge is not owned; the view detaches it before it goes.
    void attach(EditorBridge* bridge);
    void detach(EditorBridge* bridge);
    // After a successful "init": re-sends the highlights, then the waiting inserts in order.
    void markReady();

    // The surface's side.
    void setContent(const QString& markdown);
    void focus();
    // The caret at the end of the page's title field.
    void focusTitle();
    // The page's Markdown now; nothing when not ready or when the page does not answer it.
    [[nodiscard]] QCoro::Task<std::optional<QString>> flush();
    void insertNodes(const Json& content, const QString& label);
    void setComments(const QList<EditorCommentHighlight>& highlights);

    const QList<EditorCommentHighlight>& commentHighlights() const { return _highlights; }
    qsizetype queuedInserts() const { return _queued.size(); }

Q_SIGNALS:
    void readyChanged(bool ready);

private:
    struct PendingInsert
    {
        Json content;
        QString label;
    };

    void setReady(bool ready);
    void send(const QString& type, Json payload);

    EditorBridge* _bridge = nullptr;
    bool _ready = false;
    QList<EditorCommentHighlight> _highlights;
    QList<PendingInsert> _queued;
};

} // namespace tolvik
