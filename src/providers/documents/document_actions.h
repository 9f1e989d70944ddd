#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/documents/document_service.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QStringList>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

class DocumentService;
class StateContainer;
struct DocumentDraft;
enum class DocumentDraftState;

// A sentence the window shows once as a transient failure notice; `serial` makes a repeat news.
// With `keptText` it is a change that did not land, and the notice offers that text to copy.
struct DocumentNotice
{
    // How long a notice with text to copy stays up: time to read it and reach for the copy.
    static constexpr qint64 kKeptTextMs = 10000;

    QString text;
    quint64 serial = 0;
    std::optional<QString> keptText;
    bool operator==(const DocumentNotice&) const = default;
};

// The one way a command on an existing document reaches the service: its answer is then
// spread over the documents list and the open panes. Holds no state of its own.
class DocumentActions final : public StateNotifier<int>
{
public:
    static constexpr const char* kTrashRefused = "Only the owner or someone with edit access can delete this document.";
    static constexpr const char* kTrashFailed = "Could not delete this document. Try again.";
    static constexpr const char* kDraftsUnreadable = "Unsaved document changes could not be read from this device.";
    // A draft sent on reconnecting that did not land; %1 is the page's title.
    static constexpr const char* kDraftConflict =
        "Your offline edit of \"%1\" wasn't saved: the page was changed elsewhere meanwhile.";
    static constexpr const char* kDraftRefused = "Your offline edit of \"%1\" wasn't saved: %2";
    static constexpr const char* kDraftRefusedWordless = "the server refused it.";

    explicit DocumentActions(StateContainer& container);

    // What a screen shows for a failed command: the connection sentence, the backend's own words
    // for a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure, const QString& fallback);
    // What a failed follow or unfollow shows: a conflict's own words, else "Couldn't follow it: "
    // (or unfollow) and the backend's message or failureText's sentence.
    static QString followFailureText(const std::exception_ptr& error, bool wasFollowing);
    // What a failed refresh of a mirrored page from `sourceName` shows: the backend's own words for
    // a refusal (`wordless` when it gave none), else "Couldn't reach <source>. Try again." after
    // logging the failure.
    static QString refreshFailureText(const std::exception_ptr& failure, const QString& sourceName,
                                      const QString& wordless);

    // The server's copy replaces the listed and open copies; failures reach the caller untouched.
    [[nodiscard]] QCoro::Task<Document> saveDocument(QString id, Json updates,
                                                     std::optional<QString> baseContentSha256 = std::nullopt,
                                                     bool runContentHooks = true);
    // saveDocument with the hooks; none on any failure.
    [[nodiscard]] QCoro::Task<std::optional<Document>> updateDocument(QString id, Json updates);
    // Looks for tasks in new, non-blank text, in the background.
    void runContentHooks(const Document& document, const QString& content);
    // Sends the unsaved drafts of documents not in `skip`; 0 signed out. A draft store that
    // cannot be read or written is told to the user, and so is each draft refused (a conflict or
    // the server's no), with its text to copy. One replay runs at a time: one asked for
    // meanwhile runs once after it (with the latest skip) and answers 0.
    [[nodiscard]] QCoro::Task<int> replayDrafts(QSet<QString> skip);
    [[nodiscard]] QCoro::Task<void> updateLastAccessed(QString id);
    [[nodiscard]] QCoro::Task<bool> restoreDocument(QString id);
    // None when trashed, else the sentence to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> trashDocument(QString id);

    // The screens' other commands, as the service answers them; failures reach the caller.
    [[nodiscard]] QCoro::Task<Document> duplicateDocument(QString id);
    [[nodiscard]] QCoro::Task<SavedDocumentCopy> saveSharedCopy(QString id, QString teamId);
    [[nodiscard]] QCoro::Task<SourceRefresh> refreshFromSource(QString id);
    [[nodiscard]] QCoro::Task<void> shareWithUsers(QString id, QStringList userIds);
    // Whom sharing a document into the room gives access: the room's people as the server lists
    // them, agents aside; the room's own list when the server names nobody. Signed out:
    // NotSignedInException; the read's failures reach the caller.
    [[nodiscard]] QCoro::Task<QStringList> roomSharePeople(ChatRoom room);
    // The document's discussion room id, made when there is none.
    [[nodiscard]] QCoro::Task<QString> openDiscussionRoom(QString id);
    // The room the follow joined, when the server names one.
    [[nodiscard]] QCoro::Task<std::optional<QString>> follow(QString id);
    [[nodiscard]] QCoro::Task<void> unfollow(QString id);

private:
    DocumentService& service() const;
    void tell(const QString& text, std::optional<QString> keptText = std::nullopt);
    void tellRefusedDraft(const DocumentDraft& draft, DocumentDraftState state, const std::exception_ptr& failure);

    [[nodiscard]] QCoro::Task<int> replayDraftsOnce(QSet<QString> skip);

    StateContainer* _container;
    bool _replaying = false;
    std::optional<QSet<QString>> _replayAgain;
};

extern const Provider<DocumentActions> documentActionsProvider;
// The last failure notice of the documents commands, for the window to show.
extern const Provider<ValueNotifier<std::optional<DocumentNotice>>> documentNoticeProvider;

} // namespace tolvik
