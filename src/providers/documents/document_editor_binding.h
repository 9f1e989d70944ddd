#pragma once

#include "core/common/save_state.h"
#include "models/documents/document.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class DocumentEditorSession;
class StateContainer;
struct DocumentAccess;

// The window's editor session of `document` for the signed-in user, shared with the other panes
// showing it: saves go through DocumentActions (hooks off), the online test reads connectivity,
// and while edits wait offline the open entry stays marked changed. None while signed out.
DocumentEditorSession* openDocumentEditorSession(StateContainer& window, const Document& document,
                                                 std::optional<QString> baseContentSha256);
// Among `document` and its copies in the primary pane, the secondary pane and the documents list
// (looked at in that order), the one changed last; a copy wins only when strictly newer.
Document freshestDocumentCopy(StateContainer& window, const Document& document);
// The page's session: a new one starts from the freshest copy, its editor Markdown and its hash
// (else the SHA-256 of its content). None while signed out.
DocumentEditorSession* openDocumentPageSession(StateContainer& window, const Document& document);
// Gives up one pane's use; the last one disposes the session and, when it saved text, runs the
// content hooks once on the last saved copy with the final text. True when it was the last.
[[nodiscard]] QCoro::Task<bool> closeDocumentEditorSession(StateContainer& window, DocumentEditorSession& session);

// One document page's hold on the window's account, made with the page and gone with it: the
// account the page opened under, the page's entry in that account's open-page registry (its
// flush stands for the document's draft), the shared saving session of a stored page, resent
// when the connection comes back, and the user's right to edit it, as cached on this device and
// as the server answers. Its value is the session's save state. Once the window holds another
// account it touches nothing of the one it opened under.
class DocumentPageEditing final : public StateNotifier<SaveState>
{
    Q_OBJECT

public:
    // `flush` is the page's (editor text in, draft written); `openSession` asks for the saving
    // session, which only a signed-in user gets.
    DocumentPageEditing(StateContainer& window, const Document& document, bool openSession,
                        std::function<QCoro::Task<void>()> flush);
    ~DocumentPageEditing() override;

    // The save state's message when someone else's save came first.
    static const QString& conflictMessage();

    // Whether an account was signed in when the page opened, and its user (empty when none).
    bool hasAccount() const { return _account != nullptr; }
    const QString& userId() const { return _userId; }
    // Whether the window still holds the account the page opened under.
    bool accountCurrent() const;

    // The saving session, for tests; none signed out, for a new page or a mirror.
    DocumentEditorSession* session() const;
    bool hasSession() const { return !_session.isNull(); }
    // The session's latest title and text (empty without one).
    QString title() const;
    QString content() const;
    std::optional<QString> baseContentSha256() const;
    bool conflict() const;
    // The text the server refused, while it is kept.
    std::optional<QString> refusedText() const;
    // While the page's text is neither on the server nor on this computer (the disk refused its
    // draft): the notice that says so and offers the text; none once either holds it.
    std::optional<QString> unkeptNotice() const;
    static QString unkeptNoticeText(const QString& why);
    bool hasUnsavedEdits() const;

    // `source` is the page that made the edit; `textChanged` tells it back.
    void editContent(const QString& content, const void* source);
    void editTitle(const QString& title, const void* source);
    // Without a session each does nothing.
    [[nodiscard]] QCoro::Task<void> flush();
    [[nodiscard]] QCoro::Task<void> saveNow();
    [[nodiscard]] QCoro::Task<void> retry();
    // True when a stored draft was found and applied; failures reach the caller.
    [[nodiscard]] QCoro::Task<bool> restoreDraft();
    [[nodiscard]] QCoro::Task<void> acceptServerCopy(Document document, QString text);

    // The right last stored on this device for this user; none when never stored or unreadable.
    [[nodiscard]] QCoro::Task<std::optional<bool>> cachedCanEdit();
    // The server's answer; an answered right is stored for next time while the account stays.
    [[nodiscard]] QCoro::Task<DocumentAccess> askAccess();

Q_SIGNALS:
    void saved(const tolvik::Document& document);
    // The session's text or title changed: by the page `source`, or by the session itself (null).
    void textChanged(const void* source);

private:
    void onDispose() override;
    void release();

    QPointer<StateContainer> _window;
    QString _documentId;
    AccountSession* _account = nullptr;
    QString _userId;
    std::shared_ptr<std::function<QCoro::Task<void>()>> _flush;
    QPointer<DocumentEditorSession> _session;
    bool _wasOnline = true;
    bool _released = false;
};

} // namespace tolvik
