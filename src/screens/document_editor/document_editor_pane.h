#pragma once

#include "core/common/save_state.h"
#include "models/documents/document.h"
#include "services/documents/document_editor_flushes.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"
#include "widgets/common/snack_bar_host.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AccountSession;
class DocumentEditorSession;
class EditorMarkdownPlaceholder;
class EntityDraftBanner;
class EntityTitleField;
class StateContainer;
class WebEditorController;
class WebEditorView;
struct DocCommentsState;
struct PendingDocumentInsert;

// What the host of a document page gives it; a host showing another document makes a new page.
struct DocumentEditorPaneInputs
{
    Document document;
    // Whether the page may keep a running web editor; false shows the read-only rendering.
    bool live = true;
    // The host's back or close; none: no close.
    std::function<void()> onClose;
    // Bare: no editor toolbar (the meeting notepad).
    bool embedded = false;
    std::optional<QString> placeholder;
    // Where the page's messages go; none: the window's snack-bar host.
    std::function<void(SnackBarRequest request)> showSnack;
};

// The open document page: the document's editor bound to its shared saving session (one per user
// and document, shared with every other page of it), the edit right (owner, cached right, then
// the server), saving on Ctrl+S, on pause and when the host takes `live` away, the conflict
// notice, reloads from the server, inserts waiting from chat and the comment highlights. Without
// the web engine it shows the title field over the read-only rendering.
class DocumentEditorPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kConflictNoticeMs = 86'400'000;
    static inline const QString kCopyMyVersion = QStringLiteral("Copy my version");
    static inline const QString kCopied = QStringLiteral("Your version is on the clipboard");
    static inline const QString kCopyFailed = QStringLiteral("Could not copy \u2014 select the text in the editor");
    static inline const QString kReloadFailed = QStringLiteral("Couldn't reach the document. Try again.");

    DocumentEditorPane(StateContainer& state, DocumentEditorPaneInputs inputs, QWidget* parent = nullptr);
    ~DocumentEditorPane() override;

    // The host's newer copy of the same document: the session's title and text laid over it.
    void setDocument(const Document& document);
    // Turning it off flushes the editor's text into the session, then shows the read-only rendering.
    void setLive(bool live);

    // The editor's text into the session, then a save at once.
    [[nodiscard]] QCoro::Task<void> saveNow();
    // As saveNow, ending with the session's flush (draft written, pending save sent).
    [[nodiscard]] QCoro::Task<void> flushAll();
    // The server's copy replaces the local one in every page of the document.
    [[nodiscard]] QCoro::Task<void> reloadFromServer();

    const Document& document() const { return _document; }
    const QString& title() const { return _title; }
    bool isPersisted() const { return _persisted; }
    // None while the right is not known yet.
    std::optional<bool> canEdit() const { return _canEdit; }
    bool isEditable() const;
    bool isReady() const { return _ready; }
    bool isLive() const { return _live; }
    bool commentsOn() const { return _commentsOn; }
    const SaveState& saveState() const { return _saveState; }
    DocumentEditorSession* session() const;
    WebEditorController* editor() const { return _editor; }
    // The running editor, or none while the read-only rendering shows.
    WebEditorView* webEditor() const { return _webView; }
    EditorMarkdownPlaceholder* readOnlyBody() const { return _readOnly; }
    // Only where the web engine is not (the editor shows the title otherwise).
    EntityTitleField* titleField() const { return _titleField; }
    // The current draft of the document, for a stored document while someone is signed in.
    EntityDraftBanner* draftBanner() const { return _draftBanner; }

Q_SIGNALS:
    void editRightChanged();
    void readyChanged();

private:
    void openSession(AccountSession& account);
    [[nodiscard]] QCoro::Task<void> restoreDraft();
    [[nodiscard]] QCoro::Task<void> resolveAccess();
    [[nodiscard]] QCoro::Task<void> flushInto(bool writeDraft);
    [[nodiscard]] QCoro::Task<void> evict();
    void setCanEdit(bool canEdit);
    void onSaveState(const SaveState& state);
    void onSaved(const Document& saved);
    void onSessionChanged(const void* origin);
    void onTitleChanged(const QString& title);
    void consumePendingInsert();
    void pushComments(const DocCommentsState& state);
    [[nodiscard]] QCoro::Task<void> startComment(Json anchor, QString excerpt);
    void openThread(const QString& threadId);
    void showConflict();
    void copyKeptText(const QString& text);
    void notify(const QString& text, SnackBarTone tone, qint64 durationMs);
    void navigate(const QString& kind, const QString& id, const QString& rest);
    void openLinkTarget(const QString& target);
    void rebuildBody();
    void rebuildDraftBanner();
    void buildWebEditor();
    QString startingMarkdown() const;
    bool isOwner() const;

    StateContainer& _state;
    DocumentEditorPaneInputs _inputs;
    Document _document;
    QString _title;
    QString _userId;
    bool _persisted = false;
    bool _mirror = false;
    bool _live = true;
    bool _evicting = false;
    bool _ready = false;
    bool _commentsOn = false;
    bool _webSupported = false;
    std::optional<bool> _canEdit;
    SaveState _saveState;
    QPointer<DocumentEditorSession> _session;
    AccountSession* _account = nullptr; // the account the session and the registry entry belong to
    DocumentEditorFlushes::Flush _flush;
    WebEditorController* _editor = nullptr;
    QVBoxLayout* _column = nullptr;
    EntityTitleField* _titleField = nullptr;
    WebEditorView* _webView = nullptr; // children of the page
    EditorMarkdownPlaceholder* _readOnly = nullptr;
    EntityDraftBanner* _draftBanner = nullptr;
    QList<QMetaObject::Connection> _lifecycle;
    bool _wasOnline = true;
    AliveToken _alive;
};

} // namespace tolvik
