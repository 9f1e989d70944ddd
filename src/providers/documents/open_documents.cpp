#include "providers/documents/open_documents.h"

#include <algorithm>

namespace tolvik {

void DocumentReader::install(Read read)
{
    _read = std::move(read);
    setState(state() + 1);
}

QCoro::Task<std::optional<Document>> DocumentReader::read(QString id) const
{
    if (!_read)
        co_return std::nullopt;
    // A copy: the reader may be replaced while this read runs.
    const Read read = _read;
    co_return co_await read(std::move(id));
}

void OpenDocumentsNotifier::open(const Document& document, OpenOptions options)
{
    Q_UNUSED(options);
    OpenDocumentsState next = state();
    const bool isOpen = std::any_of(next.open.cbegin(), next.open.cend(),
                                    [&](const Document& d) { return d.id == document.id; });
    if (!isOpen)
        next.open.prepend(document);
    next.lastAccessedId = document.id;
    setState(std::move(next));
}

void OpenDocumentsNotifier::openCreated(const Document& document, std::optional<QString> chatId)
{
    Q_UNUSED(chatId);
    OpenDocumentsState next = state();
    next.open.removeIf([&](const Document& d) { return d.id == document.id; });
    next.open.prepend(document);
    next.lastAccessedId = document.id;
    setState(std::move(next));
}

std::optional<Document> OpenDocumentsNotifier::find(const QString& id) const
{
    for (const Document& document : state().open) {
        if (document.id == id)
            return document;
    }
    if (state().secondary && state().secondary->id == id)
        return state().secondary;
    return std::nullopt;
}

void OpenDocumentsNotifier::openSecondary(const Document& document)
{
    OpenDocumentsState next = state();
    next.secondary = document;
    next.lastAccessedId = document.id;
    setState(std::move(next));
}

void OpenDocumentsNotifier::closeSecondary()
{
    if (!state().secondary)
        return;
    OpenDocumentsState next = state();
    next.secondary.reset();
    setState(std::move(next));
}

const Provider<DocumentReader> documentProvider{
    "documentProvider", [](StateContainer&) { return std::make_unique<DocumentReader>(); }};

const Provider<OpenDocumentsNotifier> openDocumentsProvider{
    "openDocumentsProvider", [](StateContainer&) { return std::make_unique<OpenDocumentsNotifier>(); }};

const Computed<std::optional<Document>> secondaryDocumentProvider{
    "secondaryDocumentProvider", [](Watch& w) { return w.watch(openDocumentsProvider).secondary; }};
const Computed<std::optional<Document>> activeDocumentProvider{
    "activeDocumentProvider", [](Watch& w) -> std::optional<Document> {
        const OpenDocumentsState& open = w.watch(openDocumentsProvider);
        if (open.open.isEmpty())
            return std::nullopt;
        for (const Document& document : open.open) {
            if (document.id == open.lastAccessedId)
                return document;
        }
        return open.open.first();
    }};

} // namespace tolvik
