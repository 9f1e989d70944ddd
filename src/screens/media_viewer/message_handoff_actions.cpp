#include "screens/media_viewer/message_handoff_actions.h"

#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/message_content_kind.h"
#include "models/chat/messages/message_handoff_rules.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/media_viewer/message_media_ops.h"
#include "screens/media_viewer/snack_bar_download_notices.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/media_viewer/system_share_sheet.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

void handoffSnack(const QPointer<SnackBarHost>& host, const QString& text, qint64 durationMs)
{
    if (host)
        host->show(SnackBarRequest{text, {}, {}, durationMs});
}

// The upper half of the window, in its own coordinates.
QRect handoffWindowAnchor(const QWidget* context)
{
    const QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return {};
    return QRect(0, 0, window->width(), window->height() / 2);
}

} // namespace

QCoro::Task<void> shareMediaExternally(QWidget* context, ChatMessage message, MessageHandoffEnv env)
{
    const QString url = message.fileUrl.value_or(QString());
    if (url.isEmpty())
        co_return;
    const MessageMediaOps fallback;
    const MessageMediaOps& media = env.media ? *env.media : fallback;
    const QString name = messageShareName(message, Clock::instance().now().millis());
    co_await media.shareImage(context, url, name, message.content, false);
}

QCoro::Task<void> shareMessage(QWidget* context, ChatMessage message, MessageHandoffEnv env)
{
    if (isSavableMedia(message)) {
        co_await shareMediaExternally(context, std::move(message), env);
        co_return;
    }
    const QString text = message.content.trimmed();
    if (text.isEmpty())
        co_return;
    const QPointer<SnackBarHost> host(context ? SnackBarHost::forWidget(context) : nullptr);
    SystemShareSheet& sheet = env.shareSheet ? *env.shareSheet : SystemShareSheet::desktop();
    SystemShareRequest request;
    request.text = text;
    request.anchor = handoffWindowAnchor(context);
    std::exception_ptr failure;
    try {
        co_await sheet.share(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        handoffSnack(host, QStringLiteral("Could not share: ") + exceptionText(failure), 4000);
}

QCoro::Task<void> shareAlbum(QWidget* context, QList<ChatMessage> album, MessageHandoffEnv env)
{
    const QList<AlbumShareEntry> entries = albumShareEntries(album, Clock::instance().now().millis());
    if (entries.isEmpty())
        co_return;
    QList<MediaShareFile> files;
    for (const AlbumShareEntry& entry : entries) {
        MediaShareFile file;
        file.name = entry.name;
        file.url = entry.url;
        files.append(std::move(file));
    }
    const MessageMediaOps fallback;
    const MessageMediaOps& media = env.media ? *env.media : fallback;
    co_await media.shareFiles(context, std::move(files), std::nullopt);
}

QCoro::Task<void> saveMessageToDevice(QWidget* context, ChatMessage message, MessageHandoffEnv env)
{
    const QString url = message.fileUrl.value_or(QString());
    if (url.isEmpty())
        co_return;
    if (!env.downloads)
        throw std::invalid_argument("saving a message needs the account's download service");
    const ChatMediaSaves downloads = *env.downloads;
    if (message.messageType == MessageType::image) {
        MessageMediaOps::Options options = env.media ? env.media->options() : MessageMediaOps::Options{};
        options.downloads = downloads;
        co_await MessageMediaOps(std::move(options)).downloadImage(context, url, message.id);
        co_return;
    }
    auto notices = std::make_shared<SnackBarDownloadNotices>(context);
    const QString name = message.fileName.value_or(QString());
    if (rendersAsAudio(message)) {
        co_await downloads.saveAudioAsMp3(std::move(notices), name, message.id, url);
        co_return;
    }
    DownloadFileOptions options;
    options.messageId = message.id;
    QString fileName = name.isEmpty() ? QStringLiteral("file") : name;
    co_await downloads.saveFile(std::move(notices), url, std::move(fileName), options);
}

void sendExternallyFromComposer(StateContainer& state, const ChatMessage& message)
{
    const std::optional<ChatRoom> open = state.read(selectedChatProvider).state();
    if (!open || !message.roomId || open->id != *message.roomId)
        return;
    ExternalComposeRequest request;
    request.content = message.content;
    request.hasFile = !message.fileUrl.value_or(QString()).isEmpty();
    request.hasMailAttachments = message.mailAttachments && !message.mailAttachments->empty();
    request.roomId = open->id;
    request.sourceMessageId = message.id;
    state.read(externalComposeRequestProvider).setState(std::move(request));
}

std::optional<std::function<void()>> forwardAction(const ChatMessage& message, bool embedRoom, bool headsAlbum,
                                                   std::function<void(const ChatMessage&)> onForward,
                                                   std::function<void(const QList<ChatMessage>&)> onForwardMessages,
                                                   QList<ChatMessage> albumMessages)
{
    switch (forwardKindOf(message, embedRoom, headsAlbum, bool(onForward), bool(onForwardMessages))) {
    case ForwardKind::album:
        return [forward = std::move(onForwardMessages), album = std::move(albumMessages)] { forward(album); };
    case ForwardKind::message:
        return [forward = std::move(onForward), message] { forward(message); };
    case ForwardKind::none:
        break;
    }
    return std::nullopt;
}

std::optional<std::function<void()>> askWendoAction(QWidget* context, StateContainer& state,
                                                    const ChatMessage& message, bool embedRoom, bool headsAlbum,
                                                    AssistantRoomFinder finder)
{
    std::optional<QString> text = askWendoText(message, embedRoom, headsAlbum);
    if (!text)
        return std::nullopt;
    QPointer<QWidget> view(context);
    QPointer<StateContainer> container(&state);
    return [view, container, text = *text, finder = std::move(finder)] {
        if (view && container)
            spawn(stageForWendo(view.data(), *container, text, finder), "stage for the assistant");
    };
}

} // namespace tolvik
