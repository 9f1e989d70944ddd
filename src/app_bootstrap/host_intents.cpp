#include "app_bootstrap/host_intents.h"

#include "app_bootstrap/startup/shared_content_intake.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/links/internal_links.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/notifications/notification_handler_service.h"
#include "providers/state/state_container.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/share/share_processor.h"
#include "services/chat/share/share_staging.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_notice.h"
#include "widgets/routing/router_view.h"
#include "widgets/shell/intent_loading_overlay.h"
#include "utils/json/json_read.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <typeinfo>
#include <utility>

namespace tolvik {
namespace {

const QLoggingCategory& intentsLog()
{
    return logCategory("notifications.intents");
}

QPointer<ChatNotifier>& intentsRecordedHolder()
{
    static QPointer<ChatNotifier> holder;
    return holder;
}

[[nodiscard]] QCoro::Task<void> intentsSleep(qint64 ms)
{
    Completer<void> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

std::optional<QString> intentsNonEmpty(const Json& map, const char* key)
{
    std::optional<QString> text = JsonRead::text(map, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

QStringList intentsTexts(const Json& map, const char* key)
{
    QStringList out;
    if (!map.is_object())
        return out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array())
        return out;
    for (const Json& item : *it) {
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

// The app's own dialog: "Cancel" no, "Send to All" yes, closed any other way no.
QCoro::Task<bool> intentsConfirm(QString title, QString text)
{
    QWidget* root = IntentLoadingOverlay::instance().rootWindow();
    if (!root)
        co_return false;
    QPointer<QMessageBox> box = new QMessageBox(root);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("intents.shareConfirm"));
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(text);
    box->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* send = box->addButton(QStringLiteral("Send to All"), QMessageBox::AcceptRole);
    Q_UNUSED(cancel);
    Completer<bool> answer;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [answer, send](QAbstractButton* button) mutable {
        if (!answer.isDone())
            answer.complete(button == send);
    });
    QObject::connect(box, &QObject::destroyed, [answer]() mutable {
        if (!answer.isDone())
            answer.complete(false);
    });
    box->open();
    co_return co_await answer.task();
}

QString intentsErrorName()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromLatin1(typeid(error).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

void intentsLogRoomFailure(const QString& errorType)
{
    qCDebug(intentsLog).noquote() << QStringLiteral("[send-to-all] a room failed: ") + errorType;
}

// The account of the window whose chat holder the signed-in start recorded; none signed out.
AccountSession* intentsSession()
{
    ChatNotifier* recorded = intentsRecordedHolder().data();
    return recorded ? recorded->windowSession() : nullptr;
}

// Files for several chats go through the account's share queue as attachments, one per room.
QCoro::Task<void> intentsEnqueue(QStringList rooms, Json payload)
{
    AccountSession* session = intentsSession();
    if (!session)
        throw NotSignedInException();
    const std::optional<QString> caption;
    const QList<MessageMention> mentions;
    co_await ShareProcessor::of(*session).enqueueShare(caption, mentions, std::move(rooms), std::move(payload));
}

} // namespace

ShareChatHolder ShareChatHolder::over(ChatNotifier& holder)
{
    QPointer<ChatNotifier> held(&holder);
    ShareChatHolder out;
    out.signedInUserId = [held]() -> std::optional<QString> {
        return held ? held->signedInUserId() : std::nullopt;
    };
    out.originIn = [held](QString chatId, QString userId) -> std::optional<SendOrigin> {
        if (!held)
            return std::nullopt;
        return held->actions().sends().originIn(chatId, userId);
    };
    out.selectChat = [held](QString roomId) -> QCoro::Task<void> {
        if (held)
            co_await held->opening().selectChat(std::move(roomId));
    };
    out.sendText = [held](QString text, SendOrigin origin) -> QCoro::Task<std::optional<QString>> {
        if (!held)
            co_return std::nullopt;
        RoomSendOptions options;
        options.origin = std::move(origin);
        co_return co_await held->actions().sends().sendMessage(std::move(text), MessageType::text, std::move(options));
    };
    return out;
}

PendingMeetingLink::PendingMeetingLink(Opener opener) : _opener(std::move(opener)) {}

void PendingMeetingLink::hold(const QString& code)
{
    _code = code;
    _attempts = 0;
    ++_generation;
    schedule();
}

void PendingMeetingLink::schedule()
{
    const int generation = _generation;
    const AliveGuard alive = _alive.guard();
    _timer = Scheduler::instance().singleShot(kRetryMs, [this, alive, generation] {
        if (alive.isAlive() && generation == _generation)
            spawn(retry(generation), "pending meeting link");
    });
}

QCoro::Task<void> PendingMeetingLink::retry(int generation)
{
    if (!_code || _code->isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    bool opened = false;
    if (_opener)
        opened = co_await _opener(*_code);
    if (!alive.isAlive() || generation != _generation)
        co_return;
    if (opened) {
        _code.reset();
        co_return;
    }
    if (++_attempts > kMaxAttempts) {
        _code.reset();
        co_return;
    }
    schedule();
}

HostIntents::HostIntents(HostIntentPorts ports)
    : _ports(std::move(ports)), _pendingMeetingLink([this](QString code) { return openMeetingLink(std::move(code)); })
{
}

HostIntents& HostIntents::instance()
{
    static HostIntents intents;
    return intents;
}

void HostIntents::recordChatHolder(ChatNotifier* holder)
{
    intentsRecordedHolder() = holder;
}

EntryTrace& HostIntents::trace() const
{
    return _ports.trace ? *_ports.trace : EntryTrace::instance();
}

bool HostIntents::hasContext() const
{
    if (_ports.hasContext)
        return _ports.hasContext();
    QWidget* root = IntentLoadingOverlay::instance().rootWindow();
    return root && root->isVisible();
}

void HostIntents::showSnack(const QString& text, int durationMs) const
{
    try {
        if (_ports.showSnack) {
            _ports.showSnack(text, durationMs);
            return;
        }
        if (QWidget* root = IntentLoadingOverlay::instance().rootWindow())
            showSnackNotice(root, {}, text, durationMs);
    } catch (...) {
        logCaughtFailure(intentsLog(), "showing an intent's snack bar");
    }
}

RouterView* HostIntents::router() const
{
    return _ports.router ? _ports.router() : TolvikApp::routerHandle();
}

QCoro::Task<void> HostIntents::handleIntentOpenChat(Json request)
{
    try {
        const std::optional<QString> source = JsonRead::text(request, "source");
        const bool fromShareSheet = source == u"share_extension";
        const EntryPoint point = fromShareSheet ? EntryPoint::iosShareExtension : EntryPoint::appLink;
        const std::optional<QString> chatId = intentsNonEmpty(request, "chatId");
        if (!chatId) {
            EntryBeginOptions options;
            options.target = EntryTarget::chat;
            trace().record(point, EntryOutcome::dropped, options, EntryReason::badPayload);
            co_return;
        }
        bool opened = false;
        if (_ports.openChatRoom)
            opened = co_await _ports.openChatRoom(*chatId, point);
        else
            opened = co_await NotificationHandlerService::instance().openChatRoom(*chatId, point);
        if (!opened || !hasContext()) {
            if (hasContext())
                showSnack(QStringLiteral("❌ Failed to open chat"), 2000);
            co_return;
        }
        if (fromShareSheet) {
            Json content = Json::object();
            content["chatId"] = chatId->toStdString();
            content["source"] = source->toStdString();
            const std::optional<QString> contentType = JsonRead::text(request, "contentType");
            std::optional<Json> attachment;
            if (contentType) {
                content["contentType"] = contentType->toStdString();
                if (const std::optional<QString> url = JsonRead::text(request, "url")) {
                    content["content"] = url->toStdString();
                    content["displayText"] = url->toStdString();
                } else if (const std::optional<QString> text = JsonRead::text(request, "text")) {
                    content["content"] = text->toStdString();
                    content["displayText"] = text->toStdString();
                } else if (const std::optional<QString> image = JsonRead::text(request, "imagePath")) {
                    attachment = Json{{"type", "image"}, {"filePath", image->toStdString()}};
                } else if (const std::optional<QString> file = JsonRead::text(request, "filePath")) {
                    attachment = Json{{"type", "file"}, {"filePath", file->toStdString()}};
                }
            } else if (const std::optional<QString> shared = JsonRead::text(request, "sharedContent")) {
                content["content"] = shared->toStdString();
                content["displayText"] = shared->toStdString();
            }
            // A file goes in as an attachment of the chat's composer, never as its path in the text.
            if (attachment) {
                if (_ports.stageAttachment)
                    _ports.stageAttachment(*chatId, std::move(*attachment));
                else if (AccountSession* session = intentsSession())
                    ChatShareStagingStore::of(*session).stage(*chatId, std::move(*attachment));
            } else if (_ports.handOffToComposer) {
                _ports.handOffToComposer(std::move(content));
            } else {
                ShareHandoffSlot::put(std::move(content));
            }
            if (_ports.checkSharedContent)
                co_await _ports.checkSharedContent();
            else
                checkForSharedContentFromAppGroup();
            showSnack(QStringLiteral("✅ Chat opened! Shared content will be sent automatically."), 2000);
            co_return;
        }
        if (_ports.checkSharedContent)
            co_await _ports.checkSharedContent();
        else
            checkForSharedContentFromAppGroup();
    } catch (...) {
        logCaughtFailure(intentsLog(), "opening a chat for the host");
    }
}

QString HostIntents::confirmationTitle(int count)
{
    return QStringLiteral("Send to ") + QString::number(count) + QStringLiteral(" chat")
           + (count >= 2 ? QStringLiteral("s") : QString()) + QStringLiteral("?");
}

QString HostIntents::confirmationText(const QString& label, const QStringList& chatNames, const QStringList& chatIds)
{
    const qsizetype count = chatIds.size();
    const QStringList& shown = chatNames.isEmpty() ? chatIds : chatNames;
    QString text = QStringLiteral("This will send \"") + label.left(kDialogTextChars) + QStringLiteral("...\" to:\n\n")
                   + shown.mid(0, 3).join(QStringLiteral(", "));
    if (count >= 4)
        text += QStringLiteral("\nand ") + QString::number(count - 3) + QStringLiteral(" more...");
    return text;
}

QCoro::Task<int> HostIntents::sendTextToEach(ShareChatHolder holder, QString text, QList<SendOrigin> origins,
                                             std::function<std::optional<QString>()> currentUserId)
{
    int count = 0;
    for (const SendOrigin& origin : std::as_const(origins)) {
        try {
            const std::optional<QString> now = currentUserId ? currentUserId() : process_sign_in::userId();
            if (now && *now == origin.user().id) {
                co_await holder.selectChat(origin.roomId());
                co_await intentsSleep(kSelectSettleMs);
            }
            const std::optional<QString> sent = co_await holder.sendText(text, origin);
            if (sent)
                ++count;
        } catch (...) {
            intentsLogRoomFailure(intentsErrorName());
        }
    }
    co_return count;
}

QCoro::Task<void> HostIntents::handleMultipleChatShare(Json request)
{
    try {
        std::optional<ShareChatHolder> holder;
        if (_ports.chatHolder) {
            holder = _ports.chatHolder();
        } else if (ChatNotifier* recorded = intentsRecordedHolder().data()) {
            holder = ShareChatHolder::over(*recorded);
        }
        const std::optional<QString> userAtStart = holder ? holder->signedInUserId() : std::nullopt;
        const QStringList chatIds = intentsTexts(request, "chatIds");
        if (chatIds.isEmpty())
            co_return;
        // Files travel as attachments; only text and links go out as text.
        QString content;
        QString label;
        std::optional<QString> attachmentType;
        if (const std::optional<QString> url = JsonRead::text(request, "url")) {
            content = label = *url;
        } else if (const std::optional<QString> text = JsonRead::text(request, "text")) {
            content = label = *text;
        } else if (const std::optional<QString> image = JsonRead::text(request, "imagePath")) {
            content = *image;
            label = QStringLiteral("📸 Image");
            attachmentType = QStringLiteral("image");
        } else if (const std::optional<QString> file = JsonRead::text(request, "filePath")) {
            content = *file;
            label = QStringLiteral("📄 File");
            attachmentType = QStringLiteral("file");
        } else {
            co_return;
        }
        co_await intentsSleep(kShareSettleMs);
        if (!hasContext())
            co_return;
        const QString title = confirmationTitle(int(chatIds.size()));
        const QString body = confirmationText(label, intentsTexts(request, "chatNames"), chatIds);
        bool yes = false;
        if (_ports.confirm)
            yes = co_await _ports.confirm(title, body);
        else
            yes = co_await intentsConfirm(title, body);
        if (!yes)
            co_return;
        if (!holder || !userAtStart || holder->signedInUserId() != userAtStart)
            co_return;
        QList<SendOrigin> origins;
        for (const QString& chatId : chatIds) {
            if (std::optional<SendOrigin> origin = holder->originIn(chatId, *userAtStart))
                origins.append(std::move(*origin));
        }
        int sent = 0;
        if (attachmentType) {
            QStringList rooms;
            for (const SendOrigin& origin : std::as_const(origins))
                rooms.append(origin.roomId());
            if (!rooms.isEmpty()) {
                Json payload{{"type", attachmentType->toStdString()}, {"filePath", content.toStdString()}};
                if (_ports.enqueueShare)
                    co_await _ports.enqueueShare(rooms, std::move(payload));
                else
                    co_await intentsEnqueue(rooms, std::move(payload));
            }
            sent = int(rooms.size());
        } else {
            sent = co_await sendTextToEach(*holder, content, origins, _ports.currentUserId);
        }
        if (hasContext() && holder->signedInUserId() == userAtStart)
            showSnack(QStringLiteral("✅ Sent to ") + QString::number(sent) + QStringLiteral(" of ")
                          + QString::number(chatIds.size()) + QStringLiteral(" chats"),
                      3000);
    } catch (...) {
        logCaughtFailure(intentsLog(), "sharing into several chats");
    }
}

QCoro::Task<bool> HostIntents::openMeetingLink(QString code)
{
    RouterView* view = router();
    if (!view || !hasContext())
        co_return false;
    try {
        view->go(codeRoute(QStringLiteral("/meet"), code));
    } catch (...) {
        logCaughtFailure(intentsLog(), "opening a meeting link");
    }
    co_return true;
}

QCoro::Task<void> HostIntents::handleMeetingDeepLink(Json request)
{
    try {
        const std::optional<QString> code = intentsNonEmpty(request, "meeting_code");
        if (!code)
            co_return;
        co_await intentsSleep(kMeetingStartMs);
        QPointer<RouterView> view;
        for (int look = 0; look < kNavigatorLooks; ++look) {
            if (look > 0)
                co_await intentsSleep(kNavigatorPauseMs);
            if (RouterView* found = router(); found && hasContext()) {
                view = found;
                break;
            }
        }
        if (!view) {
            if (_ports.holdMeetingLink)
                _ports.holdMeetingLink(*code);
            else
                _pendingMeetingLink.hold(*code);
            co_return;
        }
        const QString route = codeRoute(QStringLiteral("/meet"), *code);
        try {
            view->go(route);
            co_await intentsSleep(kMeetingCheckMs);
            if (view && view->currentLocation().section(u'?', 0, 0) != route)
                view->push(route);
        } catch (...) {
            try {
                if (view)
                    view->push(route);
            } catch (...) {
                logCaughtFailure(intentsLog(), "pushing a meeting link's page");
            }
        }
    } catch (...) {
        logCaughtFailure(intentsLog(), "joining a meeting from its link");
    }
}

} // namespace tolvik
