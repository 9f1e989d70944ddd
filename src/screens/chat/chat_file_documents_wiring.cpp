#include "screens/chat/chat_file_documents_wiring.h"
#include "providers/chat/media/chat_media_saves.h"

#include "core/documents/document_file_names.h"
#include "providers/documents/chat_file_documents.h"
#include "providers/documents/documents_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/media_viewer/snack_bar_download_notices.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat_media/file_save_control.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/router_view.h"

#include <exception>
#include <memory>
#include <utility>

namespace tolvik {

namespace {

constexpr qint64 kChatFileSavingMs = 8000;
constexpr qint64 kChatFileNoticeMs = 2000;
// Dialogs, sheets and pages above the shell that a jump to Documents closes.
constexpr int kChatFileMaxPops = 11;

QString chatFileDocumentsName(const ChatMessage& message)
{
    const QString name = message.fileName.value_or(QString());
    return name.isEmpty() ? QStringLiteral("File") : name;
}

void chatFileDocumentsShowRoute(const QPointer<QWidget>& window)
{
    RouterView* router = window ? window->findChild<RouterView*>() : nullptr;
    if (!router)
        return;
    for (int i = 0; i < kChatFileMaxPops && router->canPop(); ++i)
        router->pop();
    router->go(QStringLiteral("/documents"));
}

} // namespace

QCoro::Task<void> openChatFileInDocuments(StateContainer& state, QPointer<QWidget> view, ChatMessage message,
                                          bool isOwn, bool download)
{
    ChatFileForDocuments file;
    file.messageId = message.id;
    file.roomId = message.roomId;
    file.fileUrl = message.fileUrl.value_or(QString());
    file.fileName = chatFileDocumentsName(message);
    file.fileSize = message.fileSize;
    file.own = isOwn;
    const QString quoted = QLatin1Char('"') + file.fileName + QLatin1Char('"');
    QPointer<SnackBarHost> snacks = view ? SnackBarHost::forWidget(view) : nullptr;

    if (const std::optional<ChatMediaSaves> downloads = download ? ChatMediaSaves::of(state) : std::nullopt) {
        DownloadFileOptions options;
        options.messageId = message.id;
        options.silent = true;
        spawn(downloads->saveFile(std::make_shared<SnackBarDownloadNotices>(view), file.fileUrl, file.fileName, options),
              "chat file download");
    }

    ChatFileDocumentsNotifier& files = state.read(chatFileDocumentsProvider);
    // The window, not the tapped view: the transcript may be built anew while the save runs.
    QPointer<QWidget> window = view ? view->window() : nullptr;
    files.setShowDocumentsRoute([window] { chatFileDocumentsShowRoute(window); });
    auto savingId = std::make_shared<quint64>(0);
    std::function<void()> onSaving = [snacks, quoted, savingId] {
        if (snacks) {
            *savingId = snacks->show({QStringLiteral("Saving ") + quoted + QStringLiteral(" to Documents…"), {}, {},
                                      kChatFileSavingMs, SnackBarTone::plain, true});
        }
    };
    std::optional<QString> failure;
    ChatFileDocumentsNotifier::Outcome outcome = ChatFileDocumentsNotifier::Outcome::joined;
    try {
        outcome = co_await files.openInDocuments(std::move(file), std::move(onSaving));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!snacks)
        co_return;
    if (failure) {
        // The saving notice stays; this one follows it.
        snacks->show({QStringLiteral("Failed to open: ") + *failure, {}, {}, 4000, SnackBarTone::failure});
        co_return;
    }
    switch (outcome) {
    case ChatFileDocumentsNotifier::Outcome::saved:
        // The saving notice goes, shown or still waiting behind another bar.
        if (*savingId != 0)
            snacks->dismiss(*savingId);
        snacks->show({QStringLiteral("Saved ") + quoted + QStringLiteral(" to Documents"), {}, {}, kChatFileNoticeMs});
        break;
    case ChatFileDocumentsNotifier::Outcome::opened:
        snacks->show({QStringLiteral("Opening ") + quoted + QStringLiteral(" in Documents"), {}, {}, kChatFileNoticeMs});
        break;
    case ChatFileDocumentsNotifier::Outcome::joined:
        break;
    }
}

QWidget* chatFileSaveControl(StateContainer& state, QPointer<QWidget> view, const ChatMessage& message, const QColor& ink)
{
    StateContainer* container = &state;
    auto* control = new FileSaveControl(ink);
    const QString name = chatFileDocumentsName(message);
    QPointer<FileSaveControl> guard(control);
    listen(state.read(allDocumentsProvider), control, [container, guard, name](const DocumentsListState&) {
        if (!guard)
            return;
        if (container->read(chatFileDocumentsProvider).matchingDocument(name))
            guard->hide();
        else if (guard->parentWidget()) // never a window of its own before the card takes it
            guard->show();
    }, true);
    QObject::connect(control, &AppInteraction::tapped, control, [container, view, message] {
        spawn(openChatFileInDocuments(*container, view, message, false, true), "chat file to documents");
    });
    return control;
}

void installChatFileDocuments(MessageListView& list, StateContainer& state)
{
    StateContainer* container = &state;
    QPointer<QWidget> view(&list);
    MessageContentActions& actions = list.bubbleContext().contentActions;
    actions.openFileInDocuments = [container, view](const ChatMessage& message, bool isOwn, bool download) {
        spawn(openChatFileInDocuments(*container, view, message, isOwn, download), "chat file to documents");
    };
    actions.fileSaveControl = [container, view](const ChatMessage& message, const QColor& ink) -> QWidget* {
        return chatFileSaveControl(*container, view, message, ink);
    };
}

} // namespace tolvik
