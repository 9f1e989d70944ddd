#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class DocumentService;
class StateContainer;

// The documents service the window's document state uses (the process's
// unless a test or a scope puts another in).
class DocumentServiceHolder final : public StateNotifier<int>
{
public:
    explicit DocumentServiceHolder(DocumentService* service = nullptr) : StateNotifier(0), _service(service) {}
    DocumentService& service() const;

private:
    DocumentService* _service;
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
    // Fetches the workspace's documents again; failures land in the state.
    [[nodiscard]] QCoro::Task<void> reload();

private:
    StateContainer* _container;
    quint64 _generation = 0;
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
    [[nodiscard]] QCoro::Task<std::optional<Document>> createImportedDocument(QString filePath, QString name,
                                                                              std::optional<QString> teamId = {});

private:
    StateContainer* _container;
};

extern const Provider<DocumentServiceHolder> documentServiceProvider;
extern const Provider<AllDocumentsNotifier> documentsProvider;
extern const Provider<DocumentCreationNotifier> documentCreationStateProvider;

} // namespace tolvik
