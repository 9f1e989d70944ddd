#include "screens/sharing/share_compose_screen.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/composer/message_attachments.h"
#include "models/chat/threads/thread_titles.h"
#include "models/sharing/shared_item.h"
#include "models/user/people_search_rules.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/sharing/send_to_data.h"
#include "providers/sharing/share_send_queue.h"
#include "providers/sharing/share_caption_mentions.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat/views/picking/share_composer_bar.h"
#include "screens/chat/views/picking/share_picker_rows.h"
#include "screens/sharing/share_caption_mention_picker.h"
#include "providers/sharing/share_mention_search.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/picture_rect.h"
#include "widgets/ui/text/text_controller.h"
#include "providers/chat/rooms/chat_room_display_name.h"
#include "widgets/ui/text/themed_label.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kComposeCloseGlyph = 0xE1B2;
constexpr char32_t kComposeSearchGlyph = 0xE151;
constexpr char32_t kComposeLinkGlyph = 0xE102;
constexpr char32_t kComposeVideoGlyph = 0xE1A5;
constexpr char32_t kComposeFileGlyph = 0xE0C0;
constexpr char32_t kComposeAudioGlyph = 0xE118;
constexpr char32_t kComposePdfGlyph = 0xE0CC;
constexpr char32_t kComposeWordGlyph = 0xE329;
constexpr char32_t kComposeSheetGlyph = 0xE326;
constexpr char32_t kComposeArchiveGlyph = 0xE30D;

QString composeReservedActor()
{
    return QStringLiteral("00000000-0000-0000-0000-000000000001");
}

char32_t composeFileGlyph(SharedFileIcon icon)
{
    switch (icon) {
    case SharedFileIcon::audio: return kComposeAudioGlyph;
    case SharedFileIcon::pdf: return kComposePdfGlyph;
    case SharedFileIcon::document: return kComposeWordGlyph;
    case SharedFileIcon::spreadsheet: return kComposeSheetGlyph;
    case SharedFileIcon::archive: return kComposeArchiveGlyph;
    case SharedFileIcon::file: break;
    }
    return kComposeFileGlyph;
}

// A square tile with one glyph; `dark` draws the video look (white on black).
class ComposeGlyphTile final : public QWidget
{
public:
    ComposeGlyphTile(char32_t glyph, int size, bool dark, bool plain = false) : _glyph(glyph), _dark(dark), _plain(plain)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_plain) {
            paintAppGlyph(painter, QRectF(rect()), _glyph, width() * 0.7, tokens.color(ColorRole::TextSecondary));
            return;
        }
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(clip, _dark ? QColor(Qt::black) : tokens.ink(InkStep::ink08));
        paintAppGlyph(painter, QRectF(rect()), _glyph, width() * 0.45,
                      _dark ? QColor(Qt::white) : tokens.color(ColorRole::Accent));
    }

private:
    char32_t _glyph;
    bool _dark;
    bool _plain;
};

// One picture of the strip: 160 by 176, cropped to fill, corners of 12.
class ComposeImageTile final : public QWidget
{
public:
    explicit ComposeImageTile(QImage image) : _image(std::move(image)) { setFixedSize(160, 176); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(clip);
        painter.drawImage(pictureRect(_image.size(), QRectF(rect())), _image, QRectF(_image.rect()));
    }

private:
    QImage _image;
};

QLabel* composeLabel(const QString& text, int pixelSize, bool bold, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // A design size: the user's text size applies to it, again on every change.
    const int weight = bold ? AppleTypography::semibold() : AppleTypography::regular();
    followThemeFont(label, [weight, pixelSize] { return AppleTypography::role(weight, pixelSize).toFont(); });
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QWidget* composeTitledRow(QWidget* tile, const QString& title, const QString& detail)
{
    const AppTokens& tokens = currentTokens();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = composeLabel(title, 14, true, tokens.color(ColorRole::TextPrimary));
    titleLabel->setObjectName(QStringLiteral("share-preview-title"));
    texts->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        QLabel* detailLabel = composeLabel(detail, 12, false, tokens.color(ColorRole::TextSecondary));
        detailLabel->setObjectName(QStringLiteral("share-preview-detail"));
        texts->addWidget(detailLabel);
    }
    layout->addLayout(texts, 1);
    return row;
}

QWidget* composeImageStrip(const QStringList& paths)
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("share-preview-images"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile())
            continue;
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Decoded near the tile's size: a photo of many megapixels is not kept whole.
        const QSize full = reader.size();
        if (full.isValid() && full.width() > 480)
            reader.setScaledSize(full.scaled(480, 528, Qt::KeepAspectRatioByExpanding));
        const QImage image = reader.read();
        if (!image.isNull())
            row->addWidget(new ComposeImageTile(image));
    }
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(200);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    return scroll;
}

std::optional<QString> composeUserId(StateContainer& state)
{
    return state.read(shareComposeSignInProvider).state().userId;
}

} // namespace

QWidget* shareComposePreview(const Json& item)
{
    const AppTokens& tokens = currentTokens();
    const QString type = sharedItemType(item);
    const QString content = JsonRead::text(item, "content").value_or(QString());
    if (type == u"text") {
        auto* label = new QLabel(content);
        label->setObjectName(QStringLiteral("share-preview-text"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        followThemeFont(label, [] { return ThemeController::instance().theme().textTheme.bodyLarge.toFont(); });
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(label);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(200);
        scroll->viewport()->setAutoFillBackground(false);
        return scroll;
    }
    if (type == u"url") {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ComposeGlyphTile(kComposeLinkGlyph, 32, false), 0, Qt::AlignTop);
        QLabel* link = composeLabel(content, 14, false, tokens.color(ColorRole::Accent));
        link->setObjectName(QStringLiteral("share-preview-link"));
        link->setWordWrap(true);
        link->setMaximumHeight(QFontMetrics(link->font()).lineSpacing() * 2 + 2);
        layout->addWidget(link, 1);
        return row;
    }
    if (type == u"image") {
        const QString path = JsonRead::text(item, "filePath").value_or(QString());
        return composeImageStrip(path.isEmpty() ? QStringList{} : QStringList{path});
    }
    if (type == u"video") {
        return composeTitledRow(new ComposeGlyphTile(kComposeVideoGlyph, 64, true),
                                content.isEmpty() && !JsonRead::has(item, "content") ? QStringLiteral("Video") : content,
                                QStringLiteral("Video file"));
    }
    if (type == u"file" || type == u"audio") {
        const std::optional<QString> mime = JsonRead::text(item, "mimeType");
        return composeTitledRow(new ComposeGlyphTile(composeFileGlyph(shareComposeFileIcon(mime)), 48, false),
                                JsonRead::text(item, "content").value_or(QStringLiteral("File")),
                                shareComposeFileDetail(item));
    }
    if (type == u"multiple") {
        const QStringList images = shareComposeImagePaths(item);
        if (!images.isEmpty())
            return composeImageStrip(images);
        const qsizetype count = qsizetype(JsonRead::objectList(item, "items").size());
        return composeTitledRow(new ComposeGlyphTile(kComposeFileGlyph, 48, false),
                                QString::number(count) + QStringLiteral(" files"), QString());
    }
    QLabel* other = composeLabel(QStringLiteral("Sharing ") + type, 15, false, tokens.color(ColorRole::TextPrimary));
    other->setObjectName(QStringLiteral("share-preview-other"));
    return other;
}

ShareComposeScreen::ShareComposeScreen(StateContainer& state, Json sharedData, std::optional<QString> preselectedChatId,
                                       ShareScreenNavigation navigation, ShareSendOps ops, QWidget* parent)
    : QWidget(parent), _state(state), _item(std::move(sharedData)), _preselectedChatId(std::move(preselectedChatId)),
      _navigation(std::move(navigation)), _mentions(new ShareCaptionMentions(this)),
      _captionText(new TextController(QString(), this)), _people(new WorkspacePeopleSearch(this)),
      _close(new AppIconButton(kComposeCloseGlyph, QStringLiteral("Close"))), _count(new QLabel),
      _search(new QLineEdit), _searchSpinner(new AppSpinner(AppSpinnerSize::sm)),
      _clear(new AppIconButton(kComposeCloseGlyph, QStringLiteral("Clear search")))
{
    setObjectName(QStringLiteral("share-compose-screen"));
    _ops = completeShareSendOps(std::move(ops), _state, QPointer<QWidget>(this));
    if (_item.is_null() || !_item.is_object())
        _item = emptySharedTextItem();
    if (_preselectedChatId && !_preselectedChatId->isEmpty())
        _selectedChatIds.append(*_preselectedChatId);

    const AppTokens& tokens = currentTokens();
    const ToolkitTheme& theme = ThemeController::instance().theme();
    _close->setObjectName(QStringLiteral("share-compose-close"));
    auto* title = new QLabel(QStringLiteral("Send to..."));
    title->setObjectName(QStringLiteral("share-compose-title"));
    followThemeFont(title, [] { return ThemeController::instance().theme().textTheme.titleMedium.toFont(); });
    _count->setObjectName(QStringLiteral("share-compose-count"));
    _count->setTextFormat(Qt::PlainText);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    bar->setSpacing(8);
    bar->addWidget(_close);
    bar->addWidget(title, 1);
    bar->addWidget(_count);

    QWidget* preview = shareComposePreview(_item);
    preview->setObjectName(preview->objectName().isEmpty() ? QStringLiteral("share-compose-preview")
                                                           : preview->objectName());
    auto* previewBox = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(16, 8, 16, 12);
    previewLayout->addWidget(preview);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, tokens.color(ColorRole::Border));
    divider->setPalette(dividerPalette);

    _search->setObjectName(QStringLiteral("share-compose-search"));
    _search->setPlaceholderText(QStringLiteral("Search chats and people"));
    _search->setFrame(false);
    _search->setClearButtonEnabled(false);
    // The shell draws the pill; the field is only text.
    QPalette searchPalette = _search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, tokens.color(ColorRole::TextPrimary));
    searchPalette.setColor(QPalette::PlaceholderText, tokens.color(ColorRole::TextSecondary));
    _search->setPalette(searchPalette);
    _search->setStyleSheet(QStringLiteral("QLineEdit#share-compose-search { background: transparent; border: none; }"));
    auto* searchShell = new QFrame;
    searchShell->setObjectName(QStringLiteral("share-compose-search-shell"));
    QColor fill = theme.colorScheme.surfaceContainerHighest.isValid() ? theme.colorScheme.surfaceContainerHighest
                                                                      : tokens.color(ColorRole::RaisedSurface);
    fill.setAlphaF(0.4);
    searchShell->setStyleSheet(QStringLiteral("QFrame#share-compose-search-shell { background: %1; border-radius: 18px; }")
                                   .arg(fill.name(QColor::HexArgb)));
    auto* searchRow = new QHBoxLayout(searchShell);
    searchRow->setContentsMargins(12, 4, 8, 4);
    searchRow->setSpacing(6);
    auto* searchIcon = new ComposeGlyphTile(kComposeSearchGlyph, 18, false, true);
    searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchRow->addWidget(searchIcon);
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(_searchSpinner);
    searchRow->addWidget(_clear);
    auto* searchBox = new QWidget;
    auto* searchBoxLayout = new QVBoxLayout(searchBox);
    searchBoxLayout->setContentsMargins(12, 8, 12, 4);
    searchBoxLayout->addWidget(searchShell);

    ShareComposeChatList::Inputs listInputs;
    listInputs.preselectedChatId = _preselectedChatId;
    _membersOf = _ops.membersOf;
    listInputs.membersOf = _membersOf;
    _chatList = new ShareComposeChatList(_state, listInputs);
    ShareMentionSources mentionSources;
    mentionSources.rosters = shareMentionRostersOf(_state);
    ShareMentionSearch ownSearch = makeShareMentionSearch(_state);
    mentionSources.search = std::move(ownSearch.search);
    mentionSources.cancelSearch = std::move(ownSearch.cancel);
    _picker = new ShareCaptionMentionPicker({_mentions, {}, std::nullopt, std::nullopt, false, false},
                                            std::move(mentionSources));
    _composer = new ShareComposerBar({_captionText, QStringLiteral("Add a caption"), true, false, false, {}});
    bindShareCaptionField(_composer->field(), _mentions);
    auto* composerBox = new QWidget;
    auto* composerLayout = new QVBoxLayout(composerBox);
    composerLayout->setContentsMargins(12, 6, 12, 12);
    composerLayout->addWidget(_composer);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(bar);
    column->addWidget(previewBox);
    column->addWidget(divider);
    column->addWidget(searchBox);
    column->addWidget(_chatList, 1);
    column->addWidget(_picker);
    column->addWidget(composerBox);

    connect(_close, &AppInteraction::tapped, this, [this] { handleCancel(); });
    connect(_clear, &AppInteraction::tapped, this, [this] { setSearchText(QString()); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = text.trimmed();
        _people->searchWorkspace(_state, text, _state.read(activeWorkspaceTeamIdProvider).state());
        refresh();
    });
    connect(_people, &PeopleSearchControllerBase::stateChanged, this, [this] { refresh(); });
    listen(_state.read(allRoomsProvider), this, [this](const auto&) { refresh(); });
    refresh();
}

ShareComposeScreen::~ShareComposeScreen()
{
    _people->dispose();
}

bool ShareComposeScreen::supportsCaption() const
{
    return shareComposeSupportsCaption(_item);
}

bool ShareComposeScreen::isThread(const QString& roomId) const
{
    const std::optional<ChatRoom> room = shareListedRoom(_state, roomId);
    return room && room->parentRoomId && !room->parentRoomId->isEmpty();
}

bool ShareComposeScreen::allowsCaptionPeople() const
{
    if (_selectedChatIds.isEmpty() || !_selectedUsers.isEmpty())
        return false;
    for (const QString& id : _selectedChatIds) {
        const std::optional<ChatRoom> room = shareListedRoom(_state, id);
        if (!room || (room->externalSource && !room->externalSource->isEmpty()))
            return false;
        switch (room->type) {
        case ChatRoomType::group:
        case ChatRoomType::team:
        case ChatRoomType::project:
        case ChatRoomType::task:
        case ChatRoomType::document:
            break;
        default:
            return false;
        }
    }
    return true;
}

QString ShareComposeScreen::countText() const
{
    return totalSelected() > 0 ? QString::number(totalSelected()) : QString();
}

QList<User> ShareComposeScreen::directoryResults() const
{
    const QList<User>& found = _people->state().results;
    if (found.isEmpty())
        return {};
    QSet<QString> excluded{composeReservedActor()};
    if (const std::optional<QString> me = composeUserId(_state))
        excluded.insert(*me);
    return visibleRoster(found, excluded);
}

void ShareComposeScreen::refresh()
{
    _count->setText(countText());
    _count->setVisible(totalSelected() > 0);
    _close->setEnabled(!_sending);
    const bool busy = _people->state().loading;
    _searchSpinner->setVisible(busy);
    _clear->setVisible(!busy && !_query.isEmpty());

    ShareComposeChatList::Inputs list;
    list.selectedChatIds = QSet<QString>(_selectedChatIds.cbegin(), _selectedChatIds.cend());
    list.selectedUsers = _selectedUsers;
    QPointer<ShareComposeScreen> self(this);
    list.onToggleChat = [self](const QString& id) {
        if (self)
            self->toggleChat(id);
    };
    list.onToggleUser = [self](const QString& userId, const std::optional<QString>& teamId) {
        if (self)
            self->toggleUser(userId, teamId);
    };
    list.query = _query;
    list.directoryResults = directoryResults();
    list.directorySearching = busy;
    list.preselectedChatId = _preselectedChatId;
    list.membersOf = _membersOf;
    _chatList->setInputs(std::move(list));

    ShareCaptionMentionPicker::Inputs picker;
    picker.mentions = _mentions;
    picker.targetRoomIds = _selectedChatIds;
    picker.workspaceId = _state.read(activeWorkspaceTeamIdProvider).state();
    picker.currentUserId = composeUserId(_state);
    picker.allowsPeople = allowsCaptionPeople();
    picker.isThreadTarget = _selectedChatIds.size() == 1 && _selectedUsers.isEmpty() && isThread(_selectedChatIds.first());
    _picker->setInputs(std::move(picker));

    ShareComposerBar::Inputs composer;
    composer.controller = _captionText;
    composer.hintText = supportsCaption() ? QStringLiteral("Add a caption") : QStringLiteral("No caption");
    composer.enabled = !_sending && supportsCaption();
    composer.canSend = totalSelected() > 0;
    composer.sending = _sending;
    composer.onSend = [self] {
        if (self)
            spawn(self->handleSend(), "share compose send");
    };
    _composer->setInputs(std::move(composer));
}

void ShareComposeScreen::toggleChat(const QString& roomId)
{
    _mentions->clearForChangedTargets();
    if (_selectedChatIds.contains(roomId))
        _selectedChatIds.removeAll(roomId);
    else
        _selectedChatIds.append(roomId);
    refresh();
}

void ShareComposeScreen::toggleUser(const QString& userId, const std::optional<QString>& teamId)
{
    _mentions->clearForChangedTargets();
    const ShareComposeUser user{teamId, userId};
    if (_selectedUsers.contains(user))
        _selectedUsers.removeAll(user);
    else
        _selectedUsers.append(user);
    refresh();
}

void ShareComposeScreen::setSearchText(const QString& text)
{
    _search->setText(text);
}

QCoro::Task<void> ShareComposeScreen::handleSend()
{
    if (totalSelected() == 0 || _sending)
        co_return;
    QPointer<ShareComposeScreen> self(this);
    _sending = true;
    refresh();
    // Read once: the page may go while a step waits.
    const ShareSendOps ops = _ops;
    const Json item = _item;
    const QList<ShareComposeUser> users = _selectedUsers;
    const QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    QStringList targets = _selectedChatIds;
    QHash<QString, ChatRoom> resolved;
    int unreached = 0;
    std::exception_ptr unreachedError;
    std::exception_ptr failure;
    try {
        for (const ShareComposeUser& user : users) {
            try {
                const ChatRoom room = co_await ops.findOrCreateDirectChat(user.userId, user.teamId);
                if (!targets.contains(room.id))
                    targets.append(room.id);
                resolved.insert(room.id, room);
            } catch (...) {
                ++unreached;
                unreachedError = std::current_exception();
                debugTagged(u"ShareCompose", QStringLiteral("DM resolution failed for ") + user.userId
                                                 + QStringLiteral(": ") + exceptionText(unreachedError));
            }
        }
        if (targets.isEmpty())
            throw std::runtime_error("Could not resolve any share targets");
        const QString plain = self ? self->_mentions->text().trimmed() : QString();
        // No structured binding: GCC keeps its names out of the coroutine frame.
        const std::pair<QString, QList<MessageMention>> serialized =
            self ? self->_mentions->serialize() : std::pair<QString, QList<MessageMention>>{};
        const QString& captionText = serialized.first;
        const QList<MessageMention>& spans = serialized.second;
        const bool single = targets.size() == 1 && !(self && self->isThread(targets.first()));
        if (single) {
            ops.stage(targets.first(), sendToStagedItem(item, plain.isEmpty() ? QString() : captionText, plain));
            ops.clearDraft();
            if (self)
                self->navigateAfterSend(targets, true);
        } else {
            // Named first: GCC 12 ends temporaries of a co_await's operands too early.
            std::optional<QString> caption;
            if (!plain.isEmpty())
                caption = captionText;
            QCoro::Task<QString> enqueued = ops.enqueue(std::move(caption), spans, targets, item);
            const QString batchId = co_await std::move(enqueued);
            ops.clearDraft();
            if (self) {
                co_await self->showSentMoment(targets, batchId, resolved);
                if (self)
                    self->navigateAfterSend(targets, false);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugTagged(u"ShareCompose", QStringLiteral("send failed: ") + exceptionText(failure));
        if (!self)
            co_return;
        self->_sending = false;
        self->refresh();
        if (snacks)
            snacks->show(SnackBarRequest{ShareSendQueue::failureText(failure), {}, {}, 4000});
        co_return;
    }
    // People left out of a send that went ahead are said, not dropped silently.
    if (unreached > 0 && snacks) {
        const QString who = unreached == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(unreached);
        snacks->show(SnackBarRequest{ShareSendQueue::failureText(unreachedError, QStringLiteral("send to ") + who), {}, {}, 6000});
    }
}

QCoro::Task<void> ShareComposeScreen::showSentMoment(QStringList targets, QString batchId,
                                                     QHash<QString, ChatRoom> resolved)
{
    const QString first = targets.value(0);
    std::optional<ChatRoom> room = resolved.contains(first) ? std::optional<ChatRoom>(resolved.value(first))
                                                            : shareListedRoom(_state, first);
    const std::optional<QString> me = composeUserId(_state);
    QString title = QStringLiteral("chat");
    QWidget* avatar = nullptr;
    if (room) {
        title = room->parentRoomId && !room->parentRoomId->isEmpty() ? threadListTitle(*room)
                                                                     : chatRoomDisplayName(_state, *room, me);
        const QList<ChatParticipant> participants =
            _state.contains(chatProvider) ? _state.read(chatParticipantsByRoomProvider(room->id)).state()
                                          : QList<ChatParticipant>{};
        ChatRoomExtensions::Users users;
        for (const User& user : _state.read(userCacheProvider).state().users)
            users.insert(user.id, user);
        avatar = sharePickerRoomAvatar(sharePickerProfileImages(_state),
                                       ChatRoomExtensions::resolveAvatarUrl(*room, me, participants, users), title, *room);
    } else {
        ChatRoom unknown;
        unknown.name = title;
        avatar = sharePickerRoomAvatar(nullptr, std::nullopt, title, unknown);
    }
    QCoro::Task<std::optional<QStringList>> sentIds = _ops.sentMessageIds(batchId);
    QCoro::Task<void> moment = _ops.showSentMoment(avatar, title, int(targets.size()) - 1, std::move(sentIds));
    co_await std::move(moment);
}

void ShareComposeScreen::navigateAfterSend(const QStringList& targets, bool staged)
{
    openAfterShare(_state, _navigation, targets, staged, shareWindowIsNarrow(*this), "ShareCompose");
}

void ShareComposeScreen::handleCancel()
{
    if (_sending)
        return;
    _ops.saveDraft(_item);
    _navigation.leave();
}

void ShareComposeScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Surface));
}

} // namespace tolvik
