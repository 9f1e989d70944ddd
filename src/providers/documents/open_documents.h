#pragma once

#include "models/documents/document.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// Reads one document by id for the window. The documents feature installs its
// reader; until one is installed no document is found. Errors reach the caller.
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

// Which pane a document was opened from.
enum class DocumentPane { list, recent, search, chat };

struct OpenDocumentsState
{
    // The documents open in the panes, the first one in the primary pane.
    QList<Document> open;
    std::optional<QString> lastAccessedId;
    // The document beside the primary one (the chat rail shows it outside documents).
    std::optional<Document> secondary;
    bool operator==(const OpenDocumentsState&) const = default;
};

// The documents open in the window's document panes.
class OpenDocumentsNotifier final : public StateNotifier<OpenDocumentsState>
{
public:
    struct OpenOptions
    {
        std::optional<QString> chatId;
        DocumentPane from = DocumentPane::list;
        bool twoPanes = true;
    };

    OpenDocumentsNotifier() : StateNotifier(OpenDocumentsState{}) {}
    // Records it as last accessed; a document already open stays where it is.
    void open(const Document& document, OpenOptions options);
    void open(const Document& document) { open(document, OpenOptions{}); }
    // A page just made (or about to be worked on) in front of the primary
    // pane: an open copy of it is replaced and moved to the front.
    void openCreated(const Document& document, std::optional<QString> chatId = std::nullopt);
    // The open page with that id, primary or secondary; none when it is not open.
    std::optional<Document> find(const QString& id) const;
    void openSecondary(const Document& document);
    // Closes the secondary document, keeping the primary ones; nothing without one.
    void closeSecondary();
};

extern const Provider<DocumentReader> documentProvider;
extern const Provider<OpenDocumentsNotifier> openDocumentsProvider;
// The document open in the secondary pane, or none.
extern const Computed<std::optional<Document>> secondaryDocumentProvider;
// The document in front of the documents panes: the last one accessed while
// it is still open, else the primary one; none with no document open.
extern const Computed<std::optional<Document>> activeDocumentProvider;

} // namespace tolvik
