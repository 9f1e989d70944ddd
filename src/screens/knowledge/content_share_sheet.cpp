#include "screens/knowledge/content_share_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "models/sharing/system_share.h"
#include "providers/auth/signed_in_user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/picking/chat_picker_dialog.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/text/themed_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

void tellOn(const QPointer<QWidget>& host, const QString& text, qint64 durationMs)
{
    if (!host)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(host))
        snacks->show({.text = text, .durationMs = durationMs});
}

QLabel* shareText(const QString& text, int size, bool strong, bool muted)
{
    auto* label = new ThemedLabel(
        text,
        [size, strong] {
            return AppleTypography::role(strong ? AppleTypography::semibold() : AppleTypography::regular(), size).toFont();
        },
        [muted] { return muted ? currentTokens().colors.secondaryLabel : currentTokens().colors.label; });
    label->setTextFormat(Qt::PlainText);
    return label;
}

const QString kSendToChat = QStringLiteral("Send to Chat");
const QString kCopyLink = QStringLiteral("Copy Link");
const QString kMoreOptions = QStringLiteral("More Options");

QCoro::Task<void> shareThroughSystem(QPointer<QWidget> host, SystemShare* share, QString text)
{
    if (!share) {
        // This desktop has no share sheet: the text is copied instead.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
        tellOn(host, QStringLiteral("Copied to clipboard"), 2000);
        co_return;
    }
    QCoro::Task<void> sharing = share->shareText(text, std::nullopt);
    co_await std::move(sharing);
}

} // namespace

QString knowledgeShareSystemText(const KnowledgeItem& item)
{
    return item.title + QLatin1Char('\n') + item.url.value_or(item.title);
}

QString knowledgeShareChatText(const KnowledgeItem& item)
{
    QStringList lines{item.title};
    if (item.author)
        lines.append(QStringLiteral("by ") + *item.author);
    if (item.url && !item.url->isEmpty())
        lines.append(*item.url);
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString knowledgeSharedToText(const std::optional<QString>& roomName)
{
    const bool named = roomName && !roomName->trimmed().isEmpty();
    return QStringLiteral("Shared to ") + (named ? *roomName : QStringLiteral("chat"));
}

ContentShareSheet::ContentShareSheet(KnowledgeItem item, ContentShareDeps deps, QWidget* host, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _deps(std::move(deps)), _host(host)
{
    setObjectName(QStringLiteral("contentShareSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(16, 4, 16, 12);
    heading->setSpacing(12);
    auto* thumb = new QWidget(this);
    thumb->setFixedSize(48, 48);
    auto* thumbLine = new QHBoxLayout(thumb);
    thumbLine->setContentsMargins(0, 0, 0, 0);
    const char32_t typeGlyph = _item.type == KnowledgeContentType::books       ? knowledge_glyphs::kBook
                               : _item.type == KnowledgeContentType::videos ||
                                         _item.type == KnowledgeContentType::shorts
                                   ? knowledge_glyphs::kVideo
                               : _item.type == KnowledgeContentType::podcasts ? knowledge_glyphs::kPodcast
                                                                               : knowledge_glyphs::kArticle;
    thumbLine->addWidget(new AppFilledIcon(typeGlyph, false, 22, std::nullopt, thumb), 0, Qt::AlignCenter);
    heading->addWidget(thumb);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(shareText(_item.title, 15, true, false));
    _subtitle = _item.sourceName.value_or(_item.author.value_or(QString()));
    if (!_subtitle.isEmpty())
        titles->addWidget(shareText(_subtitle, 12, false, true));
    heading->addLayout(titles, 1);
    column->addLayout(heading);
    column->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, this));

    struct Option
    {
        char32_t icon;
        QString title;
        QString subtitle;
        void (ContentShareSheet::*act)();
    };
    std::vector<Option> options{{knowledge_glyphs::kComment, kSendToChat, QStringLiteral("Share in a conversation"),
                                 &ContentShareSheet::sendToChat}};
    if (_item.url && !_item.url->isEmpty())
        options.push_back({knowledge_glyphs::kLink, kCopyLink, *_item.url, &ContentShareSheet::copyLink});
    options.push_back({knowledge_glyphs::kShare, kMoreOptions, QStringLiteral("Share via other apps"),
                       &ContentShareSheet::moreOptions});
    for (const Option& option : options) {
        auto* row = new Pressable(this);
        row->setObjectName(option.title);
        row->setAccessibleName(option.title);
        row->setFillWidth(true);
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(14);
        line->addWidget(new AppFilledIcon(option.icon, false, 20, std::nullopt, content));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(shareText(option.title, 14, false, false));
        QLabel* sub = shareText(option.subtitle, 12, false, true);
        sub->setMaximumWidth(360);
        sub->setText(sub->fontMetrics().elidedText(option.subtitle, Qt::ElideRight, 360));
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        row->setContent(content);
        connect(row, &AppInteraction::tapped, this, option.act);
        column->addWidget(row);
        _titles.append(option.title);
    }
}

PanelRoute* ContentShareSheet::present(QWidget* context, KnowledgeItem item, ContentShareDeps deps)
{
    QPointer<QWidget> host(context);
    return openAdaptivePanel(context, [item, deps, host](PanelRoute& route) -> QWidget* {
        auto* sheet = new ContentShareSheet(item, deps, host);
        QPointer<PanelRoute> open(&route);
        connect(sheet, &ContentShareSheet::closeRequested, sheet, [open] {
            if (open && !open->isFinished())
                open->dismiss();
        });
        return sheet;
    });
}

QStringList ContentShareSheet::optionTitles() const { return _titles; }
QString ContentShareSheet::subtitleLine() const { return _subtitle; }

void ContentShareSheet::sendToChat()
{
    Q_EMIT closeRequested();
    if (_deps.shareToChat)
        _deps.shareToChat(_item);
}

void ContentShareSheet::copyLink()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(_item.url.value_or(QString()));
    Q_EMIT closeRequested();
    tellOn(_host, QStringLiteral("Link copied"), 2000);
    if (_deps.record)
        _deps.record(_item.id, knowledgeTypeName(_item.type));
}

void ContentShareSheet::moreOptions()
{
    Q_EMIT closeRequested();
    spawn(shareThroughSystem(_host, _deps.systemShare, knowledgeShareSystemText(_item)), "sharing a knowledge item");
    if (_deps.record)
        _deps.record(_item.id, knowledgeTypeName(_item.type));
}

QCoro::Task<void> shareKnowledgeItemToChat(QPointer<QWidget> context, StateContainer& state, KnowledgeItem item,
                                           std::function<void(const QString&, const QString&)> record)
{
    QPointer<StateContainer> window(&state);
    QList<ChatRoom> rooms;
    for (const ChatRoom& room : state.read(chatRoomsProvider).state())
        rooms.append(room);
    const std::optional<QString> signedIn = sessionUserId(state);
    if (!signedIn)
        co_return;
    const QString me = *signedIn;
    const AccountCheck same = accountCheck(state);
    QCoro::Task<std::optional<ChatRoom>> picking = ChatPickerDialog::show(context, state, rooms, QStringLiteral("Share to"));
    const std::optional<ChatRoom> picked = co_await std::move(picking);
    if (!picked || !context || !window)
        co_return;
    ChatNotifier& chat = window->read(chatProvider);
    const std::optional<SendOrigin> origin = chat.actions().sends().originIn(picked->id, me);
    if (!origin)
        co_return; // the session is ending, or someone else signed in
    const auto failedHere = [&] {
        if (context && window && same())
            tellOn(context, QStringLiteral("Failed to share"), 4000);
    };
    try {
        RoomSends::PostOptions options;
        options.isForwarded = true;
        QCoro::Task<DirectSend<ChatMessage>> posting =
            chat.actions().sends().postWritten(*origin, knowledgeShareChatText(item), std::move(options));
        const DirectSend<ChatMessage> sent = co_await std::move(posting);
        if (!sent.result) {
            const bool kept = sent.keepResult &&
                              (*sent.keepResult == KeepResult::saved || *sent.keepResult == KeepResult::alreadySent);
            if (!kept)
                failedHere();
            co_return;
        }
        if (!same())
            co_return;
        if (record)
            record(item.id, knowledgeTypeName(item.type));
        tellOn(context, knowledgeSharedToText(picked->name.toOptional()), 2000);
    } catch (const std::exception&) {
        failedHere();
    }
}

} // namespace tolvik
