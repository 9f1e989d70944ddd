#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/documents/document.h"
#include "models/common/saved_file.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class StateContainer;
class SystemShare;
class SystemShareSheet;

// What the document operations hand their results to; empty members take the desktop's.
struct DocumentActionsEnv
{
    // Texts; none: this desktop has no share sheet, so the text goes to the clipboard.
    SystemShare* share = nullptr;
    SystemShareSheet* files = nullptr;
    std::optional<DownloadSaveServiceOptions> saves;
};

// The text of a failed operation: "<prefix>: <message>" for a file's own failure, else
// "<prefix>. Please try again.".
QString documentActionFailureText(const QString& prefix, std::exception_ptr error);
// The name a document downloads under ("<title>.md" for a page unless it ends so already).
QString documentDownloadName(const Document& document);

// Every operation reports in the snack bar of `context`'s window, drops what arrives after the
// view went, and never throws.
[[nodiscard]] QCoro::Task<void> shareDocument(QPointer<QWidget> context, StateContainer& state, Document document,
                                              DocumentActionsEnv env = {});
[[nodiscard]] QCoro::Task<void> duplicateDocument(QPointer<QWidget> context, StateContainer& state, Document document);
[[nodiscard]] QCoro::Task<void> downloadDocument(QPointer<QWidget> context, StateContainer& state, Document document,
                                                 DocumentActionsEnv env = {});
// To the trash with its undo; the open panes close it once it went.
[[nodiscard]] QCoro::Task<void> deleteDocument(QPointer<QWidget> context, StateContainer& state, Document document);
// "Select a Chat" over the chat list's rooms, then shareDocumentToChat.
[[nodiscard]] QCoro::Task<void> pickChatAndShareDocument(QPointer<QWidget> context, StateContainer& state,
                                                         Document document);
// Gives the room's people (agents aside) access and posts the link "[📄 <title>](document:<id>)".
[[nodiscard]] QCoro::Task<void> shareDocumentToChat(QPointer<QWidget> context, StateContainer& state, Document document,
                                                    ChatRoom room, std::function<bool()> sameAccount);

// "Document actions": "Share", "Share via...", "Share to Chat", "Make a copy", "Download",
// "Version history" (only with `onShowHistory`) and "Delete" last in the destructive colour.
class DocumentActionsMenu : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        QString value;
        QString label;
        bool destructive = false;
    };

    DocumentActionsMenu(StateContainer& state, Document document, std::function<void()> onShowHistory = {},
                        DocumentActionsEnv env = {}, QWidget* parent = nullptr);
    ~DocumentActionsMenu() override;

    void setDocument(Document document) { _document = std::move(document); }
    QList<Entry> entries() const;
    AnchoredMenu* menu() const { return _menu; }
    // Starts an entry's operation, as choosing it does.
    void run(const QString& value);

private:
    StateContainer& _state;
    Document _document;
    std::function<void()> _onShowHistory;
    DocumentActionsEnv _env;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
