#include "providers/documents/open_documents.h"

#include "providers/documents/documents_state.h"
#include "services/account/account_cleanup.h"
#include "services/documents/document_service.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <utility>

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

OpenDocument OpenDocument::copyWith(std::optional<Document> newDocument, std::optional<bool> unsaved) const
{
    OpenDocument next = *this;
    if (newDocument)
        next.document = std::move(*newDocument);
    if (unsaved)
        next.hasUnsavedChanges = *unsaved;
    return next;
}

namespace {

bool openDocumentHolds(const std::optional<OpenDocument>& pane, const QString& id)
{
    return pane && pane->document.id == id;
}

} // namespace

OpenDocumentsNotifier::OpenDocumentsNotifier(ReportOpened reportOpened, AccountSlots* slots)
    : StateNotifier(OpenDocuments{})
    , _reportOpened(std::move(reportOpened))
{
    if (!slots)
        return;
    QPointer<OpenDocumentsNotifier> self(this);
    _removeClose = slots->add(AccountSlot::OpenDocumentsClose, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->closeAll();
        co_return;
    });
}

OpenDocumentsNotifier::~OpenDocumentsNotifier()
{
    if (!isDisposed())
        dispose();
}

void OpenDocumentsNotifier::onDispose()
{
    if (auto remove = std::exchange(_removeClose, nullptr))
        remove();
}

OpenDocuments OpenDocumentsNotifier::withStep(const std::optional<QString>& chatId) const
{
    OpenDocuments next = state();
    next.trail.append(DocumentPanesSnapshot{next.primary, next.secondary, chatId});
    while (next.trail.size() > OpenDocuments::kTrailLimit)
        next.trail.removeFirst();
    return next;
}

void OpenDocumentsNotifier::open(const Document& document, OpenOptions options)
{
    const OpenDocument opened{document, false};
    const OpenDocuments& present = state();
    const bool alreadyOpen = openDocumentHolds(present.primary, document.id)
                             || openDocumentHolds(present.secondary, document.id);
    if (_reportOpened) {
        try {
            _reportOpened(document.id);
        } catch (...) {
            logCaughtFailure(logCategory("documents"), "reporting a document opening");
        }
    }
    switch (options.from) {
    case DocumentPane::list:
        setState(OpenDocuments{opened, std::nullopt, {}, options.returnTo});
        return;
    case DocumentPane::primary: {
        if (alreadyOpen)
            return;
        OpenDocuments next = withStep(options.chatId);
        if (options.twoPanes) {
            next.secondary = opened;
        } else {
            next.primary = opened;
            next.secondary.reset();
        }
        setState(std::move(next));
        return;
    }
    case DocumentPane::secondary: {
        if (alreadyOpen)
            return;
        OpenDocuments next = withStep(options.chatId);
        next.primary = present.secondary ? present.secondary : present.primary;
        next.secondary = opened;
        setState(std::move(next));
        return;
    }
    }
}

void OpenDocumentsNotifier::openCreated(const Document& document, std::optional<QString> chatId)
{
    OpenDocuments next = withStep(chatId);
    next.primary = OpenDocument{document, false};
    next.secondary.reset();
    setState(std::move(next));
}

std::optional<OpenDocument> OpenDocumentsNotifier::find(const QString& id) const
{
    if (openDocumentHolds(state().primary, id))
        return state().primary;
    if (openDocumentHolds(state().secondary, id))
        return state().secondary;
    return std::nullopt;
}

void OpenDocumentsNotifier::closeDocument(const QString& id)
{
    const OpenDocuments& present = state();
    const bool primaryOther = present.primary && !openDocumentHolds(present.primary, id);
    const bool secondaryOther = present.secondary && !openDocumentHolds(present.secondary, id);
    OpenDocuments next;
    if (primaryOther)
        next.primary = present.primary;
    else if (secondaryOther)
        next.primary = present.secondary;
    if (primaryOther && secondaryOther)
        next.secondary = present.secondary;
    for (const DocumentPanesSnapshot& step : present.trail) {
        // A step without its primary has nothing to go back to.
        if (!step.primary || openDocumentHolds(step.primary, id))
            continue;
        DocumentPanesSnapshot kept = step;
        if (openDocumentHolds(kept.secondary, id))
            kept.secondary.reset();
        next.trail.append(std::move(kept));
    }
    setState(std::move(next));
}

void OpenDocumentsNotifier::closeSecondary()
{
    if (!state().secondary)
        return;
    OpenDocuments next = state();
    next.secondary.reset();
    setState(std::move(next));
}

void OpenDocumentsNotifier::closeAll()
{
    setState(OpenDocuments{});
}

std::optional<QString> OpenDocumentsNotifier::takeReturnTo()
{
    if (!state().returnTo)
        return std::nullopt;
    OpenDocuments next = state();
    const std::optional<QString> place = std::exchange(next.returnTo, std::nullopt);
    setState(std::move(next));
    return place;
}

std::optional<DocumentPanesSnapshot> OpenDocumentsNotifier::goBack()
{
    if (state().trail.isEmpty())
        return std::nullopt;
    OpenDocuments next = state();
    DocumentPanesSnapshot step = next.trail.takeLast();
    next.primary = step.primary;
    next.secondary = step.secondary;
    setState(std::move(next));
    return step;
}

void OpenDocumentsNotifier::mapDocument(const QString& id, const std::function<OpenDocument(const OpenDocument&)>& map)
{
    OpenDocuments next = state();
    const auto mapPane = [&](std::optional<OpenDocument>& pane) {
        if (openDocumentHolds(pane, id))
            pane = map(*pane);
    };
    mapPane(next.primary);
    mapPane(next.secondary);
    for (DocumentPanesSnapshot& step : next.trail) {
        mapPane(step.primary);
        mapPane(step.secondary);
    }
    setState(std::move(next));
}

void OpenDocumentsNotifier::patchDocument(const QString& id, const std::function<Document(const Document&)>& transform)
{
    mapDocument(id, [&](const OpenDocument& open) { return open.copyWith(transform(open.document)); });
}

void OpenDocumentsNotifier::updateDocument(const Document& document)
{
    mapDocument(document.id, [&](const OpenDocument& open) { return open.copyWith(document); });
}

void OpenDocumentsNotifier::markChanged(const QString& id, bool unsaved)
{
    mapDocument(id, [&](const OpenDocument& open) { return open.copyWith(std::nullopt, unsaved); });
}

const Provider<DocumentReader> documentProvider{"documentProvider", [](StateContainer& container) {
    auto reader = std::make_unique<DocumentReader>();
    QPointer<StateContainer> window(&container);
    // The service is read at each call, so it speaks for the account of that moment.
    reader->install([window](QString id) -> QCoro::Task<std::optional<Document>> {
        if (!window)
            co_return std::nullopt;
        auto read = window->read(documentServiceProvider).service().getDocument(std::move(id));
        co_return co_await std::move(read);
    });
    return reader;
}};

const Provider<OpenDocumentsNotifier> openDocumentsProvider{
    "openDocumentsProvider", [](StateContainer& container) {
        QPointer<StateContainer> window(&container);
        // The service is read at each opening, so it speaks for the account of that moment.
        auto report = [window](const QString& id) {
            if (!window)
                return;
            spawn(window->read(documentServiceProvider).service().updateLastAccessed(id), "documents.last_accessed");
        };
        ProcessContext* process = container.process();
        return std::make_unique<OpenDocumentsNotifier>(std::move(report), process ? &process->slots : nullptr);
    }};

const Computed<std::optional<Document>> activeDocumentProvider{
    "activeDocumentProvider", [](Watch& w) -> std::optional<Document> {
        const std::optional<OpenDocument>& primary = w.watch(openDocumentsProvider).primary;
        return primary ? std::optional<Document>(primary->document) : std::nullopt;
    }};

const Computed<std::optional<Document>> secondaryDocumentProvider{
    "secondaryDocumentProvider", [](Watch& w) -> std::optional<Document> {
        const std::optional<OpenDocument>& secondary = w.watch(openDocumentsProvider).secondary;
        return secondary ? std::optional<Document>(secondary->document) : std::nullopt;
    }};

const Provider<ValueNotifier<std::optional<LibraryMainView>>> libraryMainViewProvider{
    "libraryMainViewProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<LibraryMainView>>>(std::nullopt); }};

const Computed<bool> documentPaneOpenProvider{"documentPaneOpenProvider", [](Watch& w) {
    // Through the selector, so a change inside the open document recomputes nothing here.
    if (w.watch(activeDocumentProvider).has_value())
        return true;
    return w.watch(libraryMainViewProvider).has_value();
}};

const Provider<LiveEditorLruHolder> liveEditorLruProvider{
    "liveEditorLruProvider", [](StateContainer&) { return std::make_unique<LiveEditorLruHolder>(); }};

const Computed<QSet<QString>> liveDocumentEditorsProvider{"liveDocumentEditorsProvider", [](Watch& w) {
    const OpenDocuments& open = w.watch(openDocumentsProvider);
    LiveEditorLru& lru = w.container().read(liveEditorLruProvider).lru();
    QStringList ids;
    if (open.primary)
        ids << open.primary->document.id;
    if (open.secondary)
        ids << open.secondary->document.id;
    // The secondary first, so the primary is always the most recent.
    if (open.secondary)
        lru.touch(ids, open.secondary->document.id);
    return lru.touch(ids, open.primary ? std::optional<QString>(open.primary->document.id) : std::nullopt);
}};

} // namespace tolvik
