#include "screens/documents/open_library_document.h"

#include "core/links/internal_links.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/document_link_hooks.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/routing/router_view.h"

#include <QLoggingCategory>
#include <QWidget>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcOpenLibraryDocument, "tolvik.library.open")

RouterView* openLibraryRouterAt(QWidget* context)
{
    for (QWidget* up = context; up; up = up->parentWidget())
        if (auto* router = qobject_cast<RouterView*>(up))
            return router;
    return nullptr;
}

void openLibraryGo(QWidget* context, const QString& location)
{
    RouterView* router = openLibraryRouterAt(context);
    if (!router)
        return;
    try {
        router->go(location);
    } catch (const std::exception& error) {
        qCDebug(lcOpenLibraryDocument) << "navigation failed:" << error.what();
    }
}

std::optional<QString> openLibrarySelectedChat(StateContainer& state, bool* isDiscussion = nullptr)
{
    const std::optional<ChatRoom>& room = state.read(selectedChatProvider).state();
    if (isDiscussion)
        *isDiscussion = room && room->documentId.has_value();
    return room ? std::optional<QString>(room->id) : std::nullopt;
}

} // namespace

DocumentPane documentPaneOf(StateContainer& state, const QString& documentId)
{
    const std::optional<Document>& secondary = state.read(secondaryDocumentProvider).state();
    return secondary && secondary->id == documentId ? DocumentPane::secondary : DocumentPane::primary;
}

QCoro::Task<void> openLibraryDocument(QPointer<QWidget> context, StateContainer& state, QString documentId,
                                      DocumentPane from)
{
    // The room for two panes is measured once, now.
    const bool twoPanes = hasRightHandPane(context.data());
    QPointer<StateContainer> window(&state);
    std::optional<Document> document;
    if (std::optional<OpenDocument> open = state.read(openDocumentsProvider).find(documentId))
        document = open->document;
    if (!document)
        for (const Document& listed : state.read(allDocumentsProvider).state().allDocuments)
            if (listed.id == documentId) {
                document = listed;
                break;
            }
    if (!document) {
        try {
            QCoro::Task<std::optional<Document>> fetching = fetchDocument(state, documentId);
            document = co_await std::move(fetching);
        } catch (const std::exception& error) {
            // Any failure counts as not found: the documents screen explains.
            qCDebug(lcOpenLibraryDocument) << "document not fetched:" << error.what();
        }
    }
    if (!window)
        co_return;
    if (!document) {
        if (context && context->isVisible())
            openLibraryGo(context.data(), documentRoute(documentId));
        co_return;
    }
    window->read(libraryMainViewProvider).setState(std::nullopt);
    bool discussion = false;
    std::optional<QString> chatId = openLibrarySelectedChat(*window, &discussion);
    if (from == DocumentPane::list && discussion) {
        window->read(chatProvider).opening().clearSelectedChat();
        chatId.reset();
    }
    OpenDocumentsNotifier::OpenOptions options;
    options.chatId = chatId;
    options.from = from;
    options.twoPanes = twoPanes;
    window->read(openDocumentsProvider).open(*document, options);
}

void closeDocumentPane(QWidget* context, StateContainer& state)
{
    auto& mainView = state.read(libraryMainViewProvider);
    if (mainView.state()) {
        mainView.setState(std::nullopt);
        return;
    }
    if (state.read(openDocumentsProvider).state().canGoBack()) {
        goBackInDocuments(state);
        return;
    }
    state.read(openDocumentsProvider).closeAll();
    openLibraryGo(context, QStringLiteral("/documents"));
}

void goBackInDocuments(StateContainer& state)
{
    const std::optional<DocumentPanesSnapshot> step = state.read(openDocumentsProvider).goBack();
    if (!step || step->secondary)
        return;
    const std::optional<QString> selected = openLibrarySelectedChat(state);
    if (selected && selected == step->chatId)
        return;
    if (!step->chatId)
        state.read(chatProvider).opening().clearSelectedChat();
    else
        state.read(chatSelectHookProvider).selectChat(*step->chatId);
}

void installLibraryDocumentHooks(StateContainer& state, QWidget* window)
{
    QPointer<StateContainer> guard(&state);
    QPointer<QWidget> context(window);
    DocumentLinkHooks hooks = state.read(documentLinkHooksProvider).hooks();
    hooks.openLibraryDocument = [guard, context](const QString& documentId) {
        if (!guard)
            return false;
        spawn(openLibraryDocument(context, *guard, documentId, DocumentPane::list), "open a library page");
        return true;
    };
    hooks.closeSecondary = [guard] {
        if (guard)
            guard->read(openDocumentsProvider).closeSecondary();
    };
    state.read(documentLinkHooksProvider).install(std::move(hooks));
}

} // namespace tolvik
