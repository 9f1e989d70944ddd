#pragma once

#include "core/documents/live_editor_lru.h"
#include "models/documents/document.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSlots;

// Reads one document by id for the window: through the window's documents client unless
// something installs another reader. Errors reach the caller.
class DocumentReader final : public StateNotifier<int>
{
public:
    using Read = std::function<QCoro::Task<std::optional<Document>>(QString id)>;

    DocumentReader() : StateNotifier(0) {}
    // The state counts installs, so listeners hear of a new reader.
    void install(Read read);
    [[nodiscard]] QCoro::Task<std::optional<Document>> read(QString id) const;

private:
    Read _read;
};

// Where an open request comes from: the documents list (or anywhere outside
// the panes), the primary pane or the secondary pane.
enum class DocumentPane { list, primary, secondary };

// A view that fills the documents main area instead of the open document.
enum class LibraryMainView { import_, meetings, photos, recordings };

// A document shown in a pane.
struct OpenDocument
{
    Document document;
    // The pane's editor holds edits not saved yet.
    bool hasUnsavedChanges = false;

    OpenDocument copyWith(std::optional<Document> newDocument, std::optional<bool> unsaved = std::nullopt) const;
    bool operator==(const OpenDocument&) const = default;
};

// One step of the back trail: the panes just before they changed, and the chat
// the opener had selected then.
struct DocumentPanesSnapshot
{
    std::optional<OpenDocument> primary;
    std::optional<OpenDocument> secondary;
    std::optional<QString> chatId;
    bool operator==(const DocumentPanesSnapshot&) const = default;
};

struct OpenDocuments
{
    static constexpr int kTrailLimit = 20;

    std::optional<OpenDocument> primary;
    std::optional<OpenDocument> secondary;
    // Oldest first, at most kTrailLimit.
    QList<DocumentPanesSnapshot> trail;
    // Where the document opened from the list came from outside Documents (a chat's file card):
    // back with an empty trail returns there.
    std::optional<QString> returnTo;

    bool canGoBack() const { return !trail.isEmpty(); }
    bool operator==(const OpenDocuments&) const = default;
};

// The documents open in the window's primary and secondary panes, with the back
// trail. Every newer copy of an open document goes through it, so the panes and
// the trail show the same copy. All operations are synchronous.
class OpenDocumentsNotifier final : public StateNotifier<OpenDocuments>
{
public:
    struct OpenOptions
    {
        std::optional<QString> chatId;
        DocumentPane from = DocumentPane::list;
        // From the primary pane: beside it (true) or in its place (false).
        bool twoPanes = true;
        // From the list only: the place outside Documents it was opened from.
        std::optional<QString> returnTo;
    };
    // Told every document id an `open` is asked for (the last-accessed report);
    // it must not throw and is not waited for.
    using ReportOpened = std::function<void(const QString& documentId)>;

    // With `slots`, signing out and another account signing in close everything.
    explicit OpenDocumentsNotifier(ReportOpened reportOpened = {}, AccountSlots* slots = nullptr);
    ~OpenDocumentsNotifier() override;

    // From the list: the document alone in the primary pane, trail cleared (also
    // when it is open already). From a pane (unless already open there): one step
    // recorded, then from the primary beside it or in its place, from the
    // secondary the panes shift one place left.
    void open(const Document& document, OpenOptions options);
    void open(const Document& document) { open(document, OpenOptions{}); }
    // A page just made: one step recorded, then the page alone in the primary pane.
    void openCreated(const Document& document, std::optional<QString> chatId = std::nullopt);
    // The pane holding that document, the primary first; none when it is not open.
    std::optional<OpenDocument> find(const QString& id) const;
    // Takes the document out of both panes and the trail: a secondary moves up into
    // an emptied primary; steps whose primary it was are dropped.
    void closeDocument(const QString& id);
    void closeSecondary();
    void closeAll();
    // Restores the last step and answers it; none (and no change) on an empty trail.
    std::optional<DocumentPanesSnapshot> goBack();
    // The place to return to, once: it is forgotten as it is given.
    std::optional<QString> takeReturnTo();
    // These replace every copy of the document, in the panes and in the trail.
    void patchDocument(const QString& id, const std::function<Document(const Document&)>& transform);
    void updateDocument(const Document& document);
    void markChanged(const QString& id, bool unsaved);

private:
    void onDispose() override;
    OpenDocuments withStep(const std::optional<QString>& chatId) const;
    void mapDocument(const QString& id, const std::function<OpenDocument(const OpenDocument&)>& map);

    ReportOpened _reportOpened;
    std::function<void()> _removeClose;
};

// The live-editor order of the window's panes (one, of capacity 3).
class LiveEditorLruHolder final : public StateNotifier<int>
{
public:
    LiveEditorLruHolder() : StateNotifier(0) {}
    LiveEditorLru& lru() { return _lru; }

private:
    LiveEditorLru _lru;
};

extern const Provider<DocumentReader> documentProvider;
// Emptied when the account signs out or another signs in.
extern const Provider<OpenDocumentsNotifier> openDocumentsProvider;
// The document of the primary pane, or none.
extern const Computed<std::optional<Document>> activeDocumentProvider;
// The document of the secondary pane, or none.
extern const Computed<std::optional<Document>> secondaryDocumentProvider;
// Null while the open document is shown.
extern const Provider<ValueNotifier<std::optional<LibraryMainView>>> libraryMainViewProvider;
// The documents pane has something to show: a primary document or a main view.
extern const Computed<bool> documentPaneOpenProvider;
extern const Provider<LiveEditorLruHolder> liveEditorLruProvider;
// The open documents whose editors stay live; the primary is always the most recent.
extern const Computed<QSet<QString>> liveDocumentEditorsProvider;

} // namespace tolvik
