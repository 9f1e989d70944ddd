#include "core/document_editor/web_editor_controller.h"

#include "core/document_editor/editor_bridge.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

namespace tolvik {

Q_LOGGING_CATEGORY(lcTolvikWebEditor, "tolvik.editor.controller")

namespace {

// A notification the page refused reaches nobody; the log keeps it.
[[nodiscard]] QCoro::Task<void> webEditorDropFailure(QCoro::Task<void> sent)
{
    try {
        co_await std::move(sent);
    } catch (...) {
        logCaughtFailure(lcTolvikWebEditor(), "[WebEditor] sending to the editor page", QtDebugMsg);
    }
}

[[nodiscard]] QCoro::Task<std::optional<QString>> webEditorMarkdownOf(QCoro::Task<Json> answer)
{
    Json result;
    try {
        result = co_await std::move(answer);
    } catch (...) {
        logCaughtFailure(lcTolvikWebEditor(), "[WebEditor] flushing the editor", QtDebugMsg);
        co_return std::nullopt;
    }
    if (!result.is_object())
        co_return std::nullopt;
    const auto markdown = result.find("markdown");
    if (markdown == result.end() || !markdown->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(markdown->get<std::string>());
}

[[nodiscard]] QCoro::Task<std::optional<QString>> webEditorNothing()
{
    co_return std::nullopt;
}

Json webEditorInsertPayload(const Json& content, const QString& label)
{
    Json payload = Json::object();
    payload["content"] = content;
    payload["label"] = label.toStdString();
    return payload;
}

} // namespace

WebEditorController::WebEditorController(QObject* parent) : QObject(parent) {}

void WebEditorController::attach(EditorBridge* bridge)
{
    _bridge = bridge;
    setReady(false);
}

void WebEditorController::detach(EditorBridge* bridge)
{
    if (bridge != _bridge)
        return;
    _bridge = nullptr;
    setReady(false);
}

void WebEditorController::markReady()
{
    if (!_bridge)
        return;
    setReady(true);
    if (!_highlights.isEmpty())
        send(QStringLiteral("setComments"), editorCommentsPayload(_highlights));
    // Emptied first: an insert queued while these go out waits for the next start.
    const QList<PendingInsert> queued = std::exchange(_queued, {});
    for (const PendingInsert& insert : queued)
        send(QStringLiteral("insertNodes"), webEditorInsertPayload(insert.content, insert.label));
}

void WebEditorController::setContent(const QString& markdown)
{
    Json payload = Json::object();
    payload["markdown"] = markdown.toStdString();
    send(QStringLiteral("setContent"), std::move(payload));
}

void WebEditorController::focus()
{
    send(QStringLiteral("focus"), Json::object());
}

void WebEditorController::focusTitle()
{
    send(QStringLiteral("focusTitle"), Json::object());
}

QCoro::Task<std::optional<QString>> WebEditorController::flush()
{
    if (!_bridge || !_ready)
        return webEditorNothing();
    return webEditorMarkdownOf(_bridge->request(QStringLiteral("flush"), Json::object()));
}

void WebEditorController::insertNodes(const Json& content, const QString& label)
{
    if (!_ready) {
        _queued.append({content, label});
        return;
    }
    send(QStringLiteral("insertNodes"), webEditorInsertPayload(content, label));
}

void WebEditorController::setComments(const QList<EditorCommentHighlight>& highlights)
{
    _highlights = highlights;
    send(QStringLiteral("setComments"), editorCommentsPayload(_highlights));
}

void WebEditorController::setReady(bool ready)
{
    if (_ready == ready)
        return;
    _ready = ready;
    Q_EMIT readyChanged(ready);
}

void WebEditorController::send(const QString& type, Json payload)
{
    if (!_bridge || !_ready)
        return;
    static_cast<void>(webEditorDropFailure(_bridge->notify(type, std::move(payload))));
}

} // namespace tolvik
