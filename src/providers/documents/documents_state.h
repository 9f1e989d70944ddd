#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSlots;
class DocumentService;
class StateContainer;
template<typename T>
class SharedResult;

// The documents service the window's document state uses: one of its own (it holds nothing
// between calls but signed file addresses, per user) unless a test or a scope puts another in.
// Signing out empties those addresses (through `slots`; none outside a window: nothing to clear).
class DocumentServiceHolder final : public StateNotifier<int>
{
public:
    explicit DocumentServiceHolder(DocumentService* service = nullptr, AccountSlots* slots = nullptr);
    ~DocumentServiceHolder() override;
    DocumentService& service() const;

private:
    void onDispose() override;

    std::unique_ptr<DocumentService> _own;
    DocumentService* _service;
    std::function<void()> _removeForget;
};

struct AllDocumentsState
{
    // None until the first list arrived for the workspace.
    std::optional<QList<Document>> documents;
    std::optional<QString> teamId;
    std::optional<QString> error;
    bool operator==(const AllDocumentsState&) const = default;
};

// The active workspace's documents, unfiltered (the first 500). Loads when it
// is first read and again when the workspace changes or `reload` is asked.
class AllDocumentsNotifier final : public StateNotifier<AllDocumentsState>
{
public:
    static constexpr int kLimit = 500;

    explicit AllDocumentsNotifier(StateContainer& container);
    ~AllDocumentsNotifier() override;
    // Fetches the workspace's documents again; failures land in the state.
    [[nodiscard]] QCoro::Task<void> reload();
    // Returns once the list of the active workspace is there: at once when it
    // is, else after the load in the air (or a new one). Failures land in the
    // state; a list that could not be read stays none.
    [[nodiscard]] QCoro::Task<void> loaded();
    // Whether the state holds the active workspace's list.
    bool holdsActiveList() const;
    // Puts a document just made in the active workspace at the head of the
    // list (once), before the next load brings it.
    void adopt(const Document& document);

private:
    StateContainer* _container;
    quint64 _generation = 0;
    std::unique_ptr<SharedResult<void>> _load;
};

struct DocumentCreationState
{
    bool creating = false;
    std::optional<QString> error;
    bool operator==(const DocumentCreationState&) const = default;
};

// Creates documents for the window and keeps the last failure's text.
class DocumentCreationNotifier final : public StateNotifier<DocumentCreationState>
{
public:
    explicit DocumentCreationNotifier(StateContainer& container);

    // A local file as an imported document of `teamId` (the active workspace
    // when none). A document of the same trimmed, lower-cased title or file
    // name among the workspace's documents that belong to no task is returned
    // instead. Failures set the state's error and give none.
    // A blank document of that title in `teamId` (the active workspace when none). Failures set
    // the state's error and give none.
    [[nodiscard]] QCoro::Task<std::optional<Document>> createDocument(QString title,
                                                                      std::optional<QString> teamId = {});
    [[nodiscard]] QCoro::Task<std::optional<Document>> createImportedDocument(QString filePath, QString name,
                                                                              std::optional<QString> teamId = {});

private:
    StateContainer* _container;
};

extern const Provider<DocumentServiceHolder> documentServiceProvider;

// A page's discussion room (made on first ask), through the window's account's documents client.
[[nodiscard]] QCoro::Task<QString> openDocumentDiscussion(StateContainer& state, QString documentId);
// A document as the backend has it; none when there is no such document.
[[nodiscard]] QCoro::Task<std::optional<Document>> fetchDocument(StateContainer& state, QString documentId);
extern const Provider<AllDocumentsNotifier> documentsProvider;
extern const Provider<DocumentCreationNotifier> documentCreationStateProvider;

} // namespace tolvik
