#include "screens/documents/document_actions_menu.h"

#include "core/theme/theme_controller.h"
#include "models/documents/document_file_error.h"
#include "models/sharing/access_level.h"
#include "models/sharing/share.h"
#include "models/sharing/system_share.h"
#include "providers/auth/auth_notifier.h"
#include "providers/auth/signed_in_user.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_creation_steps.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/picking/chat_picker_dialog.h"
#include "screens/documents/document_trash.h"
#include "screens/sharing/access_sheet.h"
#include "providers/documents/document_reads.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/media_viewer/system_share_sheet.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/controls/app_button.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>

#include <stdexcept>
#include <typeinfo>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(documentActionsMenuLog, "tolvik.document_actions_menu")

constexpr char32_t kMoreGlyph = 0xE0B6;      // ellipsis
constexpr char32_t kShareGlyph = 0xE156;     // share-2
constexpr char32_t kChatGlyph = 0xE116;      // message-circle
constexpr char32_t kCopyGlyph = 0xE09E;      // copy
constexpr char32_t kDownloadGlyph = 0xE0B2;  // download
constexpr char32_t kHistoryGlyph = 0xE1F5;   // history
constexpr char32_t kTrashGlyph = 0xE18D;     // trash-2
constexpr char32_t kUsersGlyph = 0xE1A4;     // users

SnackBarHost* hostOf(const QPointer<QWidget>& context)
{
    return context ? SnackBarHost::forWidget(context) : nullptr;
}

void tell(const QPointer<QWidget>& context, const QString& text, SnackBarTone tone = SnackBarTone::plain,
          qint64 durationMs = 4000, bool busy = false, bool hidePrevious = false)
{
    SnackBarHost* host = hostOf(context);
    if (!host)
        return;
    if (hidePrevious)
        host->dismissCurrent();
    SnackBarRequest request;
    request.text = text;
    request.tone = tone;
    request.durationMs = durationMs;
    request.busy = busy;
    host->show(std::move(request));
}

bool hasText(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

} // namespace

QString documentActionFailureText(const QString& prefix, std::exception_ptr error)
{
    if (const auto* file = failureAs<DocumentFileException>(error))
        return prefix + QStringLiteral(": ") + file->message();
    if (error)
        logStoredFailure(documentActionsMenuLog(), "a document action", error);
    return prefix + QStringLiteral(". Please try again.");
}

QString documentDownloadName(const Document& document)
{
    if (document.type == DocumentType::linked && hasText(document.externalUrl))
        return document.title + QStringLiteral(".html");
    if (document.type == DocumentType::imported && hasText(document.fileUrl))
        return hasText(document.fileName) ? *document.fileName : document.title;
    return document.title.endsWith(QLatin1String(".md")) ? document.title : document.title + QStringLiteral(".md");
}

QCoro::Task<void> shareDocument(QPointer<QWidget> context, StateContainer& state, Document document,
                                DocumentActionsEnv env)
{
    QPointer<StateContainer> window(&state);
    std::exception_ptr failure;
    try {
        // The sheet points at the window's top half.
        std::optional<QRect> anchor;
        if (context && context->window())
            anchor = QRect(0, 0, context->window()->width(), context->window()->height() / 2);
        std::optional<QString> text;
        if (document.type == DocumentType::linked && hasText(document.externalUrl)) {
            text = *document.externalUrl;
        } else if (document.type == DocumentType::imported && hasText(document.fileUrl)) {
            if (!window)
                throw std::runtime_error("the window is gone");
            auto loading = window->read(documentReadsProvider).fileBytes(document);
            const QByteArray bytes = co_await std::move(loading);
            const QString path = newTemporaryFile(hasText(document.fileName) ? *document.fileName : document.title,
                                                  QStringLiteral("document"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw std::runtime_error(file.errorString().toStdString());
            file.close();
            if (!context) {
                deleteTemporaryFile(path);
                co_return;
            }
            SystemShareSheet* sheet = env.files ? env.files : &SystemShareSheet::desktop();
            SystemShareRequest request;
            request.files = {path};
            request.text = document.title;
            request.anchor = anchor;
            auto sharing = sheet->share(std::move(request));
            co_await std::move(sharing);
            co_return;
        } else {
            if (!hasText(document.content)) {
                tell(context, QStringLiteral("No content to share"));
                co_return;
            }
            text = *document.content;
        }
        if (env.share) {
            auto sharing = env.share->shareText(*text, anchor);
            co_await std::move(sharing);
        } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            // This desktop has no share sheet: the text is copied instead.
            clipboard->setText(*text);
            tell(context, QStringLiteral("Copied to clipboard"), SnackBarTone::success, 2000);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && context)
        tell(context, documentActionFailureText(QStringLiteral("Failed to share document"), failure),
             SnackBarTone::failure);
}

QCoro::Task<void> duplicateDocument(QPointer<QWidget> context, StateContainer& state, Document document)
{
    QPointer<StateContainer> window(&state);
    tell(context, QStringLiteral("Making a copy\u2026"), SnackBarTone::plain, 2000);
    std::optional<Document> copy;
    std::exception_ptr failure;
    try {
        auto copying = state.read(documentActionsProvider).duplicateDocument(document.id);
        copy = co_await std::move(copying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context || !window)
        co_return;
    if (failure) {
        tell(context, DocumentActions::failureText(failure, QStringLiteral("Couldn't make a copy. Please try again.")),
             SnackBarTone::failure, 4000, false, true);
        co_return;
    }
    openNewDocument(*window, *copy);
    tell(context, QStringLiteral("Copied \u2014 this is your own private draft."), SnackBarTone::success, 4000, false,
         true);
}

QCoro::Task<void> downloadDocument(QPointer<QWidget> context, StateContainer& state, Document document,
                                   DocumentActionsEnv env)
{
    QPointer<StateContainer> window(&state);
    const QString name = documentDownloadName(document);
    tell(context, QStringLiteral("Downloading file..."), SnackBarTone::plain, 2000, true);
    std::exception_ptr failure;
    SavedFile saved;
    try {
        QByteArray bytes;
        if ((document.type == DocumentType::linked && hasText(document.externalUrl))
            || (document.type == DocumentType::imported && hasText(document.fileUrl))) {
            auto loading = state.read(documentReadsProvider).fileBytes(document);
            bytes = co_await std::move(loading);
        } else {
            bytes = document.content.value_or(QString()).toUtf8();
        }
        saved = saveDownloadedFile(bytes, name, env.saves);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context)
        co_return;
    if (failure) {
        tell(context, documentActionFailureText(QStringLiteral("Failed to download file"), failure),
             SnackBarTone::failure, 3000, false, true);
        co_return;
    }
    if (SnackBarHost* host = hostOf(context))
        host->dismissCurrent();
    if (!saved.path)
        co_return;
    tell(context,
         QStringLiteral("File downloaded successfully!\nLocation: ") + saved.location + QStringLiteral("\nFile: ") + name,
         SnackBarTone::success);
}

QCoro::Task<void> deleteDocument(QPointer<QWidget> context, StateContainer& state, Document document)
{
    QPointer<StateContainer> window(&state);
    auto trashing = trashDocumentWithUndo(hostOf(context), state.read(documentActionsProvider), document);
    const bool trashed = co_await std::move(trashing);
    if (trashed && window)
        window->read(openDocumentsProvider).closeDocument(document.id);
}

QCoro::Task<void> pickChatAndShareDocument(QPointer<QWidget> context, StateContainer& state, Document document)
{
    QPointer<StateContainer> window(&state);
    QList<ChatRoom> rooms;
    for (const ChatRoom& room : state.read(chatRoomsProvider).state())
        rooms.append(room);
    if (rooms.isEmpty()) {
        tell(context, QStringLiteral("No chats available. Create a chat first."));
        co_return;
    }
    const AccountCheck same = accountCheck(state);
    auto picking = ChatPickerDialog::show(context, state, rooms, QStringLiteral("Select a Chat"));
    const std::optional<ChatRoom> picked = co_await std::move(picking);
    if (!picked || !context || !window || !same())
        co_return;
    auto sharing = shareDocumentToChat(context, *window, std::move(document), *picked, same);
    co_await std::move(sharing);
}

QCoro::Task<void> shareDocumentToChat(QPointer<QWidget> context, StateContainer& state, Document document,
                                      ChatRoom room, std::function<bool()> sameAccount)
{
    QPointer<StateContainer> window(&state);
    const auto holds = [&] { return context && window && (!sameAccount || sameAccount()); };
    const std::optional<QString> me = sessionUserId(state);
    if (!me) {
        tell(context, QStringLiteral("You must be logged in to share documents"), SnackBarTone::failure);
        co_return;
    }
    ChatNotifier& chat = state.read(chatProvider);
    const std::optional<SendOrigin> origin = chat.actions().sends().originIn(room.id, *me);
    if (!origin)
        co_return; // signing out
    tell(context, QStringLiteral("Sharing document..."), SnackBarTone::plain, 2000, true);
    const QString roomName = room.name.toOptional().value_or(QString()).trimmed().isEmpty()
                                 ? QStringLiteral("chat")
                                 : room.name.toOptional().value_or(QString());
    std::exception_ptr failure;
    try {
        // The room's people, agents aside; without an answer the room's own list.
        auto listing = state.read(documentActionsProvider).roomSharePeople(room);
        const QStringList ids = co_await std::move(listing);
        if (sameAccount && !sameAccount())
            co_return;
        bool granted = true;
        if (!ids.isEmpty() && window) {
            try {
                auto granting = window->read(documentActionsProvider).shareWithUsers(document.id, ids);
                co_await std::move(granting);
            } catch (const std::exception& error) {
                qCDebug(documentActionsMenuLog) << "share document with chat participants failed:" << typeid(error).name();
                granted = false;
            }
        }
        if (!window)
            co_return;
        const QString link = QStringLiteral("[\U0001F4C4 ") + document.title + QStringLiteral("](document:") +
                             document.id + QStringLiteral(")");
        RoomSends::PostOptions options;
        options.keep = granted;
        auto posting = window->read(chatProvider).actions().sends().postWritten(*origin, link, std::move(options));
        const DirectSend<ChatMessage> sent = co_await std::move(posting);
        if (!holds())
            co_return;
        if (!sent.result) {
            if (SnackBarHost* host = hostOf(context))
                host->dismissCurrent();
            const bool kept = sent.keepResult &&
                              (*sent.keepResult == KeepResult::saved || *sent.keepResult == KeepResult::alreadySent);
            if (!kept)
                tell(context, QStringLiteral("Couldn't share the document. Try again."), SnackBarTone::failure);
            co_return;
        }
        if (granted)
            tell(context,
                 QStringLiteral("Document shared to ") + roomName +
                     QStringLiteral(". Recipients can access it from their document section and click the link in chat."),
                 SnackBarTone::success, 4000, false, true);
        else
            tell(context,
                 QStringLiteral("Link sent to ") + roomName +
                     QStringLiteral(", but some people could not be given access to the document."),
                 SnackBarTone::plain, 5000, false, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && holds())
        tell(context, documentActionFailureText(QStringLiteral("Failed to share document"), failure),
             SnackBarTone::failure, 4000, false, true);
}

DocumentActionsMenu::DocumentActionsMenu(StateContainer& state, Document document, std::function<void()> onShowHistory,
                                         DocumentActionsEnv env, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _document(std::move(document))
    , _onShowHistory(std::move(onShowHistory))
    , _env(env)
{
    setObjectName(QStringLiteral("document-actions-menu"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AnchoredMenuOptions options;
    options.width = 220;
    options.align = MenuAlign::end;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kMoreGlyph, QStringLiteral("Document actions"));
            trigger->setObjectName(QStringLiteral("document-actions-trigger"));
            trigger->setIdleInk(30);
            connect(trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            QPointer<DocumentActionsMenu> self(this);
            for (const Entry& entry : entries()) {
                char32_t icon = kShareGlyph;
                if (entry.value == QLatin1String("share_dialog"))
                    icon = kUsersGlyph;
                else if (entry.value == QLatin1String("share_to_chat"))
                    icon = kChatGlyph;
                else if (entry.value == QLatin1String("duplicate"))
                    icon = kCopyGlyph;
                else if (entry.value == QLatin1String("download"))
                    icon = kDownloadGlyph;
                else if (entry.value == QLatin1String("history"))
                    icon = kHistoryGlyph;
                else if (entry.value == QLatin1String("delete"))
                    icon = kTrashGlyph;
                auto* item = new AppMenuItem(entry.label, icon);
                item->setObjectName(QStringLiteral("document-actions-") + entry.value);
                item->setFixedHeight(48);
                if (entry.destructive)
                    item->setStyleSheet(QStringLiteral("color: %1;").arg(currentTokens().color(ColorRole::Error).name()));
                const QString value = entry.value;
                connect(item, &AppInteraction::tapped, this, [self, value, &controller] {
                    controller.close();
                    if (self)
                        self->run(value);
                });
                rows.append(item);
            }
            return rows;
        },
        options, this);
    row->addWidget(_menu);
}

DocumentActionsMenu::~DocumentActionsMenu() = default;

QList<DocumentActionsMenu::Entry> DocumentActionsMenu::entries() const
{
    QList<Entry> out{{QStringLiteral("share_dialog"), QStringLiteral("Share")},
                     {QStringLiteral("share"), QStringLiteral("Share via...")},
                     {QStringLiteral("share_to_chat"), QStringLiteral("Share to Chat")},
                     {QStringLiteral("duplicate"), QStringLiteral("Make a copy")},
                     {QStringLiteral("download"), QStringLiteral("Download")}};
    if (_onShowHistory)
        out.append({QStringLiteral("history"), QStringLiteral("Version history")});
    out.append({QStringLiteral("delete"), QStringLiteral("Delete"), true});
    return out;
}

void DocumentActionsMenu::run(const QString& value)
{
    QPointer<QWidget> context(this);
    if (value == QLatin1String("share_dialog")) {
        AccessTarget target;
        target.resourceType = ResourceType::Document;
        target.resourceId = _document.id;
        target.title = _document.title;
        target.teamId = _document.teamId;
        spawn(showAccessSheet(this, _state, std::move(target)), "share a document");
    } else if (value == QLatin1String("share")) {
        spawn(shareDocument(context, _state, _document, _env), "share a document through the share sheet");
    } else if (value == QLatin1String("share_to_chat")) {
        spawn(pickChatAndShareDocument(context, _state, _document), "share a document to a chat");
    } else if (value == QLatin1String("duplicate")) {
        spawn(duplicateDocument(context, _state, _document), "copy a document");
    } else if (value == QLatin1String("download")) {
        spawn(downloadDocument(context, _state, _document, _env), "download a document");
    } else if (value == QLatin1String("history")) {
        if (_onShowHistory)
            _onShowHistory();
    } else if (value == QLatin1String("delete")) {
        spawn(deleteDocument(context, _state, _document), "delete a document");
    }
}

} // namespace tolvik
