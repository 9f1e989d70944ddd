#include "screens/media_viewer/gallery_actions.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/media/share_copies.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/forwarding/forward_picker.h"
#include "screens/people/contact_gallery_opener.h"
#include "widgets/media_viewer/system_share_sheet.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

// A failure these actions raise themselves; it reads "Exception: <message>".
class MediaActionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString galleryErrorText(const std::exception_ptr& error)
{
    if (const auto* own = failureAs<MediaActionError>(error))
        return QStringLiteral("Exception: ") + QString::fromUtf8(own->what());
    if (const auto* copy = failureAs<ShareCopyError>(error))
        return QStringLiteral("Exception: ") + QString::fromUtf8(copy->what());
    return exceptionText(error);
}

void gallerySnack(const QPointer<SnackBarHost>& snacks, const QString& text, qint64 durationMs = 4000)
{
    if (snacks)
        snacks->show({text, {}, {}, durationMs});
}

// Where the share sheet points: the window's upper half.
std::optional<QRect> galleryShareAnchor(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return std::nullopt;
    return QRect(0, 0, window->width(), window->height() / 2);
}

ChatNotifier& galleryChat(const MediaViewerChatRef& ref)
{
    return ref.chat ? *ref.chat : ChatNotifier::of(*ref.container);
}

QString galleryFormattedSent(Instant sentAt)
{
    // ICU puts a narrow no-break space before AM/PM; the sheet reads "2:07 PM".
    QString time = formatDate(sentAt, QStringLiteral("hmm"));
    time.replace(QChar(0x202F), QLatin1Char(' '));
    return formatDate(sentAt, QStringLiteral("yMMMd")) + QStringLiteral(" • ") + time;
}

} // namespace

QString GalleryActions::defaultShareName(qint64 epochMs)
{
    return defaultShareCopyName(epochMs);
}

QCoro::Task<void> GalleryActions::deleteMedia(QWidget* context, MediaViewerChatRef ref, QString messageId)
{
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    QPointer<ChatNotifier> holder(&galleryChat(ref));
    ConfirmAdaptiveOptions ask;
    ask.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        context, QStringLiteral("Delete media?"),
        QStringLiteral("This removes the media from your view. Other people in the chat will still see it."),
        QStringLiteral("Delete"), ask);
    if (!confirmed)
        co_return;
    std::exception_ptr failure;
    try {
        if (!holder)
            throw MediaActionError("Chat is closed");
        co_await holder->actions().messageCommands().deleteMessageForMe(messageId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        gallerySnack(snacks, QStringLiteral("Failed to delete: ") + galleryErrorText(failure));
    else
        gallerySnack(snacks, QStringLiteral("Media deleted"), 2000);
}

QCoro::Task<void> GalleryActions::toggleStar(QWidget* context, QString messageId, const ChatAccountCalls& calls)
{
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    std::exception_ptr failure;
    try {
        co_await calls.starMessage(messageId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        gallerySnack(snacks, QStringLiteral("Failed to star: ") + galleryErrorText(failure));
    else
        gallerySnack(snacks, QStringLiteral("Added to favourites"), 2000);
}

std::optional<ChatMessage> GalleryActions::messageForItem(const MediaViewerChatRef& ref, const ChatMediaItem& item)
{
    const MessageList loaded = ref.container->read(roomMessagesProvider(item.roomId)).state();
    for (const ChatMessage& message : loaded.items) {
        if (message.id == item.messageId)
            return message;
    }
    return galleryChat(ref).actions().messageCommands().messageAnywhere(item.messageId);
}

QCoro::Task<void> GalleryActions::forward(QWidget* context, MediaViewerChatRef ref, ChatMediaItem item)
{
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    const std::optional<ChatMessage> message = messageForItem(ref, item);
    if (!message) {
        gallerySnack(snacks, QStringLiteral("Open this message in chat to forward it (it isn't in the active list)"),
                     3000);
        co_return;
    }
    QList<ChatRoom> rooms = ref.container->read(chatRoomsProvider).state();
    if (rooms.isEmpty()) {
        gallerySnack(snacks, QStringLiteral("No chats available. Create a chat first."), 4000);
        co_return;
    }
    QList<ChatMessage> forwarded;
    forwarded.append(*message);
    QCoro::Task<std::optional<ForwardStart>> picking
        = pickAndForward(context, *ref.container, std::move(rooms), item.roomId, std::move(forwarded),
                         ref.forward ? ref.forward : forwardSendOf(*ref.container), &galleryChat(ref));
    std::optional<ForwardStart> started = co_await std::move(picking);
    if (!started)
        co_return;
    std::exception_ptr failure;
    try {
        co_await std::move(started->forwarding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && started->isSame())
        gallerySnack(snacks, forwardFailureMessage(failure));
}

QCoro::Task<void> GalleryActions::share(QWidget* context, QString url, MediaShareOptions options)
{
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    const std::optional<QRect> anchor = galleryShareAnchor(context);
    SystemShareSheet* sheet = options.sheet ? options.sheet : &SystemShareSheet::desktop();
    std::exception_ptr failure;
    try {
        const QString address = url;
        ShareCopyRequest copyRequest{std::move(url), options.fileName, options.localAllowed};
        const QString path = co_await shareCopyOf(std::move(copyRequest));
        SystemShareRequest request;
        request.files.append(path);
        request.text = address;
        request.anchor = anchor;
        co_await sheet->share(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        gallerySnack(snacks, QStringLiteral("Could not share: ") + galleryErrorText(failure));
}

QList<QPair<QString, QString>> GalleryActions::infoRows(const ChatMediaItem& item)
{
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("From"), item.isMine ? QStringLiteral("You") : item.senderName});
    if (item.sentAt)
        rows.append({QStringLiteral("Sent"), galleryFormattedSent(*item.sentAt)});
    rows.append({QStringLiteral("Type"),
                 item.type == ChatMediaType::video ? QStringLiteral("Video") : QStringLiteral("Image")});
    if (item.caption && !item.caption->isEmpty())
        rows.append({QStringLiteral("Caption"), *item.caption});
    return rows;
}

QWidget* GalleryActions::infoRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("galleryInfoRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(0);
    auto* name = new ThemedLabel(
        label, [] { return ThemeController::instance().theme().textTheme.bodySmall.toFont(); },
        [] {
            const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
            return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
        },
        row);
    name->setObjectName(QStringLiteral("galleryInfoLabel"));
    name->setFixedWidth(72);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* text = new ThemedLabel(
        value, [] { return ThemeController::instance().theme().textTheme.bodyMedium.toFont(); },
        [] { return ThemeController::instance().theme().colorScheme.onSurface; }, row);
    text->setObjectName(QStringLiteral("galleryInfoValue"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(text, 1, Qt::AlignTop);
    return row;
}

void GalleryActions::showInfo(QWidget* context, const ChatMediaItem& item)
{
    const QList<QPair<QString, QString>> rows = infoRows(item);
    PanelBuilder builder = [rows](PanelRoute&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("galleryInfo"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(20, 4, 20, 24);
        column->setSpacing(0);
        for (const auto& [label, value] : rows)
            column->addWidget(infoRow(label, value, body));
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Media info")), body, {}, 360, 0, false,
                                 true);
    };
    openAdaptivePanel(context, builder);
}

MediaImageBuilder GalleryActions::galleryImageBuilder(const ChatMediaServices& media)
{
    return SignedGalleryImage::builder(media);
}

MediaViewerOpening GalleryActions::viewerOpening(QWidget* context, MediaViewerChatRef ref, ChatMediaIndex index)
{
    QPointer<QWidget> where(context);
    QPointer<StateContainer> container(ref.container);
    QPointer<ChatNotifier> chat(ref.chat);
    const ForwardSend forward = ref.forward;
    const ChatMediaServices media = ref.media;
    // The opener's state at the time of the tap; nothing once it has gone.
    const auto refNow = [container, chat, forward, media]() -> std::optional<MediaViewerChatRef> {
        if (!container)
            return std::nullopt;
        return MediaViewerChatRef{container.data(), chat.data(), forward, media};
    };
    FullscreenMediaViewerOptions options;
    options.index = std::move(index);
    options.imageBuilder = galleryImageBuilder(ref.media);
    options.video = ref.media.videoSources;
    MediaViewerHandlers handlers;
    handlers.onShare = [where](const ChatMediaItem& item) {
        MediaShareOptions share;
        share.localAllowed = item.isMine;
        spawn(GalleryActions::share(where, item.url, share), "gallery share");
    };
    handlers.onForward = [where, refNow](const ChatMediaItem& item) {
        if (const std::optional<MediaViewerChatRef> now = refNow())
            spawn(GalleryActions::forward(where, *now, item), "gallery forward");
    };
    handlers.onStar = [where, refNow](const ChatMediaItem& item) {
        // Signed out there is no one to star for: nothing is sent and nothing said.
        const std::optional<MediaViewerChatRef> now = refNow();
        const ChatAccountCalls* calls = now ? &now->container->read(chatAccountCallsProvider) : nullptr;
        if (calls && calls->state())
            spawn(GalleryActions::toggleStar(where, item.messageId, *calls), "gallery star");
    };
    handlers.onDelete = [where, refNow](const ChatMediaItem& item) {
        if (const std::optional<MediaViewerChatRef> now = refNow())
            spawn(GalleryActions::deleteMedia(where, *now, item.messageId), "gallery delete");
    };
    handlers.onInfo = [where](const ChatMediaItem& item) { GalleryActions::showInfo(where, item); };
    return mediaViewerOpening(std::move(options), std::move(handlers));
}

void installContactGalleryOpener(StateContainer& state)
{
    auto opener = std::make_shared<ContactGalleryOpener>();
    opener->open = [](QWidget* window, StateContainer& at, ChatNotifier* chat, const ChatMediaServices& media,
                      const ChatMediaIndex& index) {
        openMediaViewer(window, GalleryActions::viewerOpening(window, MediaViewerChatRef{&at, chat, {}, media}, index));
    };
    state.read(contactGalleryOpenerProvider).setState(std::move(opener));
}

} // namespace tolvik
