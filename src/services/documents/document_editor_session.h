#pragma once

#include "core/tasks/entity_autosave.h"
#include "models/documents/document.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class DocumentDraftStore;
class PendingDocumentCreates;

// The saving side of one document open for editing by one user, shared by every pane that shows
// it: the latest title and text, the local draft at most every 300 ms, a save 2 s after the last
// edit carrying the hash of the server text the edit started from, and the outcome as a SaveState.
class DocumentEditorSession final : public QObject
{
    Q_OBJECT

public:
    using Save = std::function<QCoro::Task<Document>(QString docId, Json patch, std::optional<QString> baseContentSha256)>;

    static constexpr qint64 kDraftThrottleMs = 300;
    static inline const QString kConflictText = QStringLiteral(
        "Someone else changed this document, so your latest edits are not saved. Your text is still in the editor "
        "\u2014 copy it before reloading.");
    static inline const QString kNotCreatedText =
        QStringLiteral("This page isn't created yet, so your edits are kept here and not saved.");

    struct Deps
    {
        Save save;
        std::function<bool()> isOnline;
        DocumentDraftStore* store = nullptr;
        PendingDocumentCreates* creates = nullptr; // none: every page counts as created
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
    };

    DocumentEditorSession(const Document& document, std::optional<QString> baseContentSha256, QString userId, Deps deps);
    ~DocumentEditorSession() override;
    // The account went with its stores: work under way ends at its next step and touches none
    // of them (a closing session may outlive the account while its last save is answered).
    void accountEnded();

    const QString& documentId() const { return _documentId; }
    const QString& userId() const { return _userId; }
    const QString& title() const { return _title; }
    const QString& content() const { return _content; }
    const std::optional<QString>& baseContentSha256() const { return _base; }
    bool conflict() const { return _conflict; }
    const std::optional<QString>& conflictText() const { return _conflictText; }
    bool contentSaved() const { return _contentSaved; }
    const std::optional<Document>& lastSaved() const { return _lastSaved; }
    bool isDisposed() const { return _disposed; }
    // What the pane shows: the engine's state, except that edits kept for an unreachable server
    // show as waiting to send until they are sent.
    SaveState saveState() const;
    // Whether edits wait in the local draft for the connection to come back.
    bool keptOffline() const { return _keptOffline; }
    // Why text the server has not confirmed is not on the disk either (a full disk): a kill now
    // would lose it. None once a draft write or the server has it.
    std::optional<QString> unkeptOnDevice() const;
    // Text or title the server has not confirmed yet, a refused text, or text kept for later.
    bool hasUnsavedEdits() const
    {
        return _conflict || _keptOffline || _content != _confirmedContent || _title != _confirmedTitle;
    }

    // `source` is the pane that made the edit (told back by `changed`); equal values do nothing.
    void editContent(const QString& content, const void* source = nullptr);
    void editTitle(const QString& title, const void* source = nullptr);
    [[nodiscard]] QCoro::Task<void> flush();
    [[nodiscard]] QCoro::Task<void> saveNow();
    [[nodiscard]] QCoro::Task<void> retry();
    // True when a stored draft was found and applied; runs once.
    [[nodiscard]] QCoro::Task<bool> restoreDraft();
    // Sends a stored pending draft (the connection came back).
    [[nodiscard]] QCoro::Task<void> resendUnsaved();
    // Ends a conflict: the server's copy with the text as the editor shows it.
    [[nodiscard]] QCoro::Task<void> acceptServerCopy(Document document, QString text);
    // Writes the draft, sends what is pending, waits for the saves.
    [[nodiscard]] QCoro::Task<void> dispose();

    // Waits for an older session of the same key before its first draft write, restore and save.
    void waitFor(Completer<void> older);

Q_SIGNALS:
    void saveStateChanged(const tolvik::SaveState& state);
    void documentSaved(const tolvik::Document& document);
    // The session's text or title changed: by the pane `source`, or by the session itself (null).
    void changed(const void* source);

private:
    AutosaveDraft confirmed() const;
    void schedule();
    void persistDraft();
    [[nodiscard]] QCoro::Task<void> writeDraftNow();
    [[nodiscard]] QCoro::Task<void> writeDrafts();
    [[nodiscard]] QCoro::Task<AutosaveResult> commit(AutosaveDraft draft, AutosaveChanges changes);
    [[nodiscard]] QCoro::Task<AutosaveResult> send(AutosaveDraft draft, AutosaveChanges changes, qint64 generation);
    [[nodiscard]] QCoro::Task<bool> runRestore();
    void setKeptOffline(bool kept);
    // While edits are kept for an unreachable server: resends them after 1, 2, 4, then every 5 s,
    // so they go out soon after it answers again, not only when connectivity changes.
    void scheduleResend();

    QString _documentId;
    QString _userId;
    Deps _deps;
    std::unique_ptr<EntityAutosaveController> _autosave;
    QString _title;
    QString _content;
    QString _confirmedTitle;
    QString _confirmedContent;
    std::optional<QString> _base;
    bool _conflict = false;
    std::optional<QString> _conflictText;
    bool _awaitingCreate = false;
    bool _contentSaved = false;
    bool _keptOffline = false;
    std::optional<Document> _lastSaved;
    qint64 _generation = 0;
    bool _disposed = false;
    Completer<void> _ready;
    // The last save of the chain; each new one runs after it.
    Completer<void> _chainTail;
    TimerHandle _draftTimer;
    TimerHandle _resendTimer;
    int _resendStep = 0;
    bool _draftDirty = false;
    // Why the last draft write failed (a full disk), while it has not succeeded since.
    std::optional<QString> _draftUnkept;
    std::optional<Completer<void>> _draftWrite;
    std::optional<Completer<bool>> _restoring;
    AliveToken _alive;
};

// One session per (user, document) for an account: panes open and close it; the last close
// disposes it, and a session reopened meanwhile starts after that dispose has finished.
class DocumentEditorSessions
{
public:
    using Create = std::function<std::unique_ptr<DocumentEditorSession>()>;

    // The account's (made in src/services/session/account_services.cpp).
    static DocumentEditorSessions& of(AccountSession& session);
    DocumentEditorSessions();
    ~DocumentEditorSessions();
    DocumentEditorSessions(const DocumentEditorSessions&) = delete;
    DocumentEditorSessions& operator=(const DocumentEditorSessions&) = delete;

    DocumentEditorSession& open(const Create& create, const QString& documentId, const QString& userId);
    // True when this was the last use and the session was disposed.
    [[nodiscard]] QCoro::Task<bool> close(DocumentEditorSession& session);
    DocumentEditorSession* find(const QString& documentId, const QString& userId) const;
    int uses(const QString& documentId, const QString& userId) const;

    struct Registry;

private:
    std::shared_ptr<Registry> _registry;
};

} // namespace tolvik
