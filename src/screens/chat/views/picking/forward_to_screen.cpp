#include "screens/chat/views/picking/forward_to_screen.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/user/user.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/utils/picker_sections.h"
#include "screens/chat/views/picking/share_composer_bar.h"
#include "screens/chat/views/picking/share_picker_rows.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/chat_list/chat_list_row.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/media_viewer/route_fade.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/picture_rect.h"
#include "widgets/ui/text/text_controller.h"
#include "providers/chat/rooms/chat_room_display_name.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kForwardBackGlyph = 0xE048;
constexpr char32_t kForwardCloseSearchGlyph = 0xE1B2;
constexpr char32_t kForwardSearchGlyph = 0xE151;

bool forwardScreenIsWeb(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// True when `path` names an existing file strictly inside `folder` (links resolved).
bool forwardScreenInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty())
        return false;
    return file.startsWith(root + QLatin1Char('/')) && QFileInfo(file).isFile();
}

QImage forwardScreenReadFile(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

std::optional<QString> forwardScreenViewer(StateContainer& state)
{
    return state.read(chatViewerIdProvider).state();
}

bool forwardScreenViewOnly(const ChatRoom& room)
{
    return room.viewerAccessLevel == QStringLiteral("view");
}


} // namespace

std::optional<ChatMessage> forwardThumbnailMessage(const QList<ChatMessage>& messages)
{
    for (const ChatMessage& message : messages) {
        if (message.messageType != MessageType::image && message.messageType != MessageType::video)
            continue;
        if (message.fileUrl && !message.fileUrl->isEmpty())
            return message;
    }
    return std::nullopt;
}

ForwardThumbnailSource forwardThumbnailSource(const ChatMessage& message, const std::optional<QString>& viewerId,
                                              const QString& uploadFolder)
{
    ForwardThumbnailSource source;
    // A bare path of the chat storage names a stored file, fetched like any other.
    const QString url = chatMediaUrl(message.fileUrl).value_or(QString()).trimmed();
    if (url.isEmpty())
        return source;
    source.ownMessage = viewerId && !viewerId->isEmpty() && message.senderId == *viewerId;
    if (forwardScreenIsWeb(url)) {
        source.kind = ForwardThumbnailSource::Kind::network;
        source.url = url;
        source.messageId = message.id;
        return source;
    }
    // A path or file address in someone else's message must never make this app read a file here.
    if (!source.ownMessage)
        return source;
    const QString path = url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? ChatImageLoad::localPathOf(url)
                         : url.contains(QLatin1String("://"))                         ? QString()
                                                                                      : url;
    if (!forwardScreenInside(path, uploadFolder))
        return source;
    source.kind = ForwardThumbnailSource::Kind::localFile;
    source.path = QFileInfo(path).canonicalFilePath();
    return source;
}

ForwardThumbnail::ForwardThumbnail(ForwardThumbnailSource source, const ChatMediaServices& media, QWidget* parent)
    : QWidget(parent), _source(std::move(source))
{
    setObjectName(QStringLiteral("forward-thumbnail"));
    setFixedSize(40, 40);
    if (_source.kind == ForwardThumbnailSource::Kind::localFile) {
        _image = forwardScreenReadFile(_source.path);
    } else if (_source.kind == ForwardThumbnailSource::Kind::network) {
        ChatImageSource image;
        image.url = _source.url;
        image.messageId = _source.messageId;
        image.ownMessage = _source.ownMessage;
        _load = new ChatImageLoad(std::move(image), media, this);
        connect(_load, &ChatImageLoad::changed, this, [this] {
            _image = _load->image();
            update();
        });
    }
}

void ForwardThumbnail::paintEvent(QPaintEvent*)
{
    const AppTokens& t = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(box, t.ink(InkStep::ink08));
    if (_image.isNull())
        return;
    // Cover: fill the box, cut what overflows.
    painter.drawImage(pictureRect(_image.size(), box), _image, QRectF(_image.rect()));
}

class ForwardToScreen::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(ForwardToScreen& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override { return _owner.rowFor(key, slot); }
    int estimateHeight(const QString&, int) const override { return 64; }

private:
    ForwardToScreen& _owner;
};

ForwardToScreen::ForwardToScreen(StateContainer& state, QList<ChatRoom> rooms, std::optional<QString> currentRoomId,
                                 QList<ChatMessage> messages, QWidget* parent)
    : QWidget(parent), _state(state), _rooms(std::move(rooms)), _currentRoomId(std::move(currentRoomId)),
      _messages(std::move(messages)), _note(new TextController(QString(), this)),
      _back(new AppIconButton(kForwardBackGlyph, QStringLiteral("Back"))),
      _toggle(new AppIconButton(kForwardSearchGlyph, QStringLiteral("Search"))), _title(new QLabel),
      _search(new QLineEdit), _list(new KeyedList), _empty(new QLabel)
{
    setObjectName(QStringLiteral("forward-to-screen"));
    setFocusPolicy(Qt::StrongFocus);
    const ToolkitTheme& theme = ThemeController::instance().theme();
    const ColorScheme& scheme = theme.colorScheme;

    _back->setObjectName(QStringLiteral("forward-back"));
    _toggle->setObjectName(QStringLiteral("forward-search-toggle"));
    _title->setObjectName(QStringLiteral("forward-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(chatListHeaderTitleStyle(theme.textTheme).toFont());
    _search->setObjectName(QStringLiteral("forward-search"));
    _search->setFrame(false);
    _search->setPlaceholderText(QStringLiteral("Search…"));
    QFont searchFont = _search->font();
    searchFont.setPointSizeF(14);
    _search->setFont(searchFont);
    QPalette searchPalette = _search->palette();
    searchPalette.setColor(QPalette::Text, scheme.onSurface);
    searchPalette.setColor(QPalette::PlaceholderText,
                           scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    _search->setPalette(searchPalette);
    _search->hide();

    _list->setObjectName(QStringLiteral("forward-rows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _empty->setObjectName(QStringLiteral("forward-empty"));
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    QPalette emptyPalette = _empty->palette();
    emptyPalette.setColor(QPalette::WindowText,
                          scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
    _empty->setPalette(emptyPalette);

    QWidget* thumbnail = nullptr;
    if (const std::optional<ChatMessage> pictured = forwardThumbnailMessage(_messages)) {
        // The account's stash, where a message still sending keeps its file.
        const QString stash = _state.read(chatAccountCallsProvider).outboxStashFolder();
        thumbnail = new ForwardThumbnail(forwardThumbnailSource(*pictured, forwardScreenViewer(_state), stash),
                                         chatMediaServicesOf(_state));
    }
    _composer = new ShareComposerBar(composerInputs(thumbnail));
    _composer->setObjectName(QStringLiteral("forward-composer"));

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    top->setSpacing(8);
    top->addWidget(_back);
    top->addWidget(_title, 1);
    top->addWidget(_search, 1);
    top->addWidget(_toggle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(top);
    column->addWidget(_list, 1);
    column->addWidget(_empty, 1);
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("forward-footer"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 8, 12, 12);
    footerRow->addWidget(_composer);
    _composer->show();
    footer->hide();
    column->addWidget(footer);

    connect(_back, &AppInteraction::tapped, this, [this] { goBack(); });
    connect(_toggle, &AppInteraction::tapped, this, [this] { setSearching(!_searching); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString&) {
        _toggled.clear();
        rebuild();
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });

    // The names follow the signed-in user, the cached people, the own assistant and the threads.
    listen(_state.read(chatViewerIdProvider), this, [this](const auto&) { rebuild(); });
    listen(_state.read(userCacheProvider), this, [this](const auto&) { rebuild(); });
    listen(_state.read(threadsByParentRoomProvider), this, [this](const auto&) { rebuild(); });
    listen(_state.read(allRoomsProvider), this, [this](const auto&) { rebuild(); });
    if (_state.contains(chatProvider)) {
        listen(_state.read(ownAssistantParticipantProvider), this, [this](const auto&) { rebuild(); });
        listen(_state.read(assistantHomeRoomProvider), this, [this](const auto&) { rebuild(); });
        listen(_state.read(rememberedAssistantHomeIdProvider), this, [this](const auto&) { rebuild(); });
    }
    rebuild();
}

ForwardToScreen::~ForwardToScreen() = default;

QString ForwardToScreen::title() const
{
    if (_selected.isEmpty())
        return QStringLiteral("Forward to…");
    return QStringLiteral("Forward to (%1)").arg(_selected.size());
}

QString ForwardToScreen::emptyText() const
{
    const QString query = _search->text();
    if (!query.trimmed().isEmpty())
        return QStringLiteral("No chats match “") + query + QStringLiteral("”");
    return QStringLiteral("No chats to forward to");
}

QStringList ForwardToScreen::entryIds() const
{
    QStringList ids;
    for (const Entry& entry : _entries)
        ids.append(entry.room.id);
    return ids;
}

void ForwardToScreen::rebuild()
{
    if (_closed)
        return;
    const QString query = _search->text();
    const std::optional<QString> viewer = forwardScreenViewer(_state);
    const ThreadsByParent threads = _state.read(threadsByParentRoomProvider).state();
    const UserCacheState& cache = _state.read(userCacheProvider).state();
    const bool hasChat = _state.contains(chatProvider);
    _entries.clear();
    for (const ChatRoom& room : std::as_const(_rooms)) {
        if (_currentRoomId && room.id == *_currentRoomId)
            continue;
        if (forwardScreenViewOnly(room))
            continue;
        // A direct chat with someone not yet known: ask once; the cache change rebuilds.
        if (room.type == ChatRoomType::direct) {
            const QString other = ChatRoomExtensions::otherParticipantId(room, viewer);
            if (!other.isEmpty() && !cache.find(other) && !_askedUsers.contains(other)) {
                _askedUsers.insert(other);
                QPointer<StateContainer> state(&_state);
                QTimer::singleShot(0, this, [state, other] {
                    if (state)
                        spawn(state->read(userCacheProvider).getUserById(other), "forward screen user");
                });
            }
        }
        Entry entry;
        entry.room = room;
        entry.name = chatRoomDisplayName(_state, room, viewer);
        const QList<ChatParticipant> participants =
            hasChat ? _state.read(chatParticipantsByRoomProvider(room.id)).state() : QList<ChatParticipant>{};
        ChatRoomExtensions::Users users;
        for (const User& user : cache.users)
            users.insert(user.id, user);
        entry.avatarUrl = ChatRoomExtensions::resolveAvatarUrl(room, viewer, participants, users);
        for (const ChatRoom& thread : threads.value(room.id)) {
            if (_currentRoomId && thread.id == *_currentRoomId)
                continue;
            if (forwardScreenViewOnly(thread))
                continue;
            entry.offeredThreads.append(thread);
        }
        const std::optional<PickerThreadNesting> nesting =
            nestPickerThreads(entry.name, query, entry.offeredThreads, _toggled.contains(room.id));
        if (!nesting)
            continue;
        entry.showThreads = nesting->showThreads;
        const QList<ChatRoom> visible = nesting->visibleThreads;
        _entries.append(entry);
        for (const ChatRoom& thread : visible) {
            Entry row;
            row.thread = true;
            row.room = thread;
            _entries.append(row);
        }
    }
    const QStringList keys = entryIds();
    _list->setKeys(keys);
    _list->keysChanged(keys);
    refreshChrome();
}

void ForwardToScreen::refreshChrome()
{
    _title->setText(title());
    _title->setVisible(!_searching);
    _search->setVisible(_searching);
    _toggle->setIcon(_searching ? kForwardCloseSearchGlyph : kForwardSearchGlyph);
    _toggle->setTooltip(_searching ? QStringLiteral("Close search") : QStringLiteral("Search"));
    _empty->setText(emptyText());
    _list->setVisible(!_entries.isEmpty());
    _empty->setVisible(_entries.isEmpty());
    // The note bar and its margins show only while something is picked.
    _composer->parentWidget()->setVisible(!_selected.isEmpty());
}

QWidget* ForwardToScreen::rowFor(const QString& key, QWidget* parent)
{
    for (const Entry& entry : std::as_const(_entries)) {
        if (entry.room.id != key)
            continue;
        const QString id = entry.room.id;
        QPointer<ForwardToScreen> self(this);
        auto tap = [self, id] {
            if (self)
                self->toggleSelected(id);
        };
        if (entry.thread)
            return new SharePickerThreadRow(_state, entry.room, _selected.contains(id), tap, parent);
        SharePickerChatRowInputs inputs;
        inputs.room = entry.room;
        inputs.name = entry.name;
        inputs.avatarUrl = entry.avatarUrl;
        inputs.currentUserId = forwardScreenViewer(_state);
        inputs.selected = _selected.contains(id);
        inputs.onTap = tap;
        inputs.threadToggle = threadToggleFor(entry);
        return new SharePickerChatRow(_state, std::move(inputs), parent);
    }
    return nullptr;
}

QWidget* ForwardToScreen::threadToggleFor(const Entry& entry)
{
    if (entry.offeredThreads.isEmpty())
        return nullptr;
    const ThreadActivity activity = descendantActivity(_state.read(allRoomsProvider).state(), entry.room.id);
    QPointer<ForwardToScreen> self(this);
    const QString id = entry.room.id;
    return new ThreadToggle(entry.showThreads, [self, id] {
        if (self)
            self->toggleThreads(id);
    }, activity.unreadCount, activity.unreadMentionCount > 0);
}

ShareComposerBar::Inputs ForwardToScreen::composerInputs(QWidget* thumbnail)
{
    ShareComposerBar::Inputs bar;
    bar.controller = _note;
    bar.hintText = QStringLiteral("Add a message…");
    bar.enabled = true;
    bar.canSend = true;
    bar.sending = false;
    bar.onSend = [this] { submit(); };
    bar.thumbnail = thumbnail;
    return bar;
}

void ForwardToScreen::setThumbnail(QWidget* thumbnail)
{
    _composer->setInputs(composerInputs(thumbnail));
}

void ForwardToScreen::toggleSelected(const QString& id)
{
    if (_selected.contains(id))
        _selected.remove(id);
    else
        _selected.insert(id);
    rebuild();
}

void ForwardToScreen::toggleThreads(const QString& roomId)
{
    if (_toggled.contains(roomId))
        _toggled.remove(roomId);
    else
        _toggled.insert(roomId);
    rebuild();
}

void ForwardToScreen::setSearching(bool on)
{
    if (on == _searching)
        return;
    _searching = on;
    if (!on) {
        // Leaving search resets the text and the toggles; the picks stay.
        const QSignalBlocker quiet(_search);
        _search->clear();
        _toggled.clear();
        rebuild();
        return;
    }
    refreshChrome();
    _search->setFocus(Qt::OtherFocusReason);
}

void ForwardToScreen::setSearchText(const QString& text)
{
    setSearching(true);
    _search->setText(text);
}

void ForwardToScreen::setNote(const QString& text)
{
    _note->setText(text);
}

void ForwardToScreen::submit()
{
    if (_selected.isEmpty() || _closed)
        return;
    // The rooms, then every thread: under the listed rooms in their order, then the others by parent id.
    QList<ChatRoom> candidates = _rooms;
    const ThreadsByParent threads = _state.read(threadsByParentRoomProvider).state();
    QStringList parents;
    for (const ChatRoom& room : std::as_const(_rooms))
        parents.append(room.id);
    QStringList others = threads.keys();
    std::sort(others.begin(), others.end());
    for (const QString& parent : std::as_const(others)) {
        if (!parents.contains(parent))
            parents.append(parent);
    }
    for (const QString& parent : std::as_const(parents))
        candidates.append(threads.value(parent));
    ForwardResult result;
    QSet<QString> taken;
    for (const ChatRoom& candidate : std::as_const(candidates)) {
        if (_selected.contains(candidate.id) && !taken.contains(candidate.id)) {
            taken.insert(candidate.id);
            result.rooms.append(candidate);
        }
    }
    const QString note = _note->text().trimmed();
    if (!note.isEmpty())
        result.note = note;
    close(std::move(result));
}

void ForwardToScreen::goBack()
{
    close(std::nullopt);
}

void ForwardToScreen::close(std::optional<ForwardResult> result)
{
    if (_closed)
        return;
    _closed = true;
    Q_EMIT finished(std::move(result));
}

void ForwardToScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Surface));
}

void ForwardToScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace forward_screen_detail {

QCoro::Task<std::optional<ForwardResult>> forwardScreenAwait(Completer<std::optional<ForwardResult>> done)
{
    co_return co_await done.task();
}

} // namespace forward_screen_detail

QCoro::Task<std::optional<ForwardResult>> ForwardToScreen::show(QWidget* context, StateContainer& state,
                                                                QList<ChatRoom> rooms,
                                                                std::optional<QString> currentRoomId,
                                                                QList<ChatMessage> messages)
{
    Completer<std::optional<ForwardResult>> done;
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        done.complete(std::nullopt);
        return forward_screen_detail::forwardScreenAwait(done);
    }
    auto* screen = new ForwardToScreen(state, std::move(rooms), std::move(currentRoomId), std::move(messages));
    // A page over the whole window: fades in over 220 ms and out over 180 ms.
    QPointer<RouteFade> fade = presentOverWindow(screen, window);
    OverlayHost* host = OverlayHost::forWidget(window);
    QPointer<LayerController> layers = host ? host->layers() : nullptr;
    QPointer<ForwardToScreen> guard(screen);
    connect(screen, &ForwardToScreen::finished, screen, [done, guard, layers, fade](std::optional<ForwardResult> result) mutable {
        done.complete(std::move(result));
        if (!guard)
            return;
        if (layers)
            layers->unregister(guard);
        dismissFromWindow(guard, fade);
    });
    // Gone with its window: as if the user went back.
    connect(screen, &QObject::destroyed, [done]() mutable { done.complete(std::nullopt); });
    if (layers) {
        layers->registerLayer(screen, [guard] {
            if (guard)
                guard->goBack();
        });
    }
    return forward_screen_detail::forwardScreenAwait(done);
}

void installForwardToScreen(StateContainer& state)
{
    auto opener = std::make_shared<ForwardScreenOpener>();
    opener->open = [](QWidget* context, StateContainer* state, QList<ChatRoom> rooms,
                      std::optional<QString> currentRoomId, QList<ChatMessage> messages) {
        return ForwardToScreen::show(context, *state, std::move(rooms), std::move(currentRoomId), std::move(messages));
    };
    opener->avatar = [](StateContainer& state, const ChatRoom& room, const QString& name) -> QWidget* {
        const std::optional<QString> viewer = forwardScreenViewer(state);
        const QList<ChatParticipant> participants = state.contains(chatProvider)
                                                        ? state.read(chatParticipantsByRoomProvider(room.id)).state()
                                                        : QList<ChatParticipant>{};
        ChatRoomExtensions::Users users;
        for (const User& user : state.read(userCacheProvider).state().users)
            users.insert(user.id, user);
        return sharePickerRoomAvatar(sharePickerProfileImages(state),
                                     ChatRoomExtensions::resolveAvatarUrl(room, viewer, participants, users), name, room);
    };
    state.read(forwardScreenProvider).setState(std::shared_ptr<const ForwardScreenOpener>(std::move(opener)));
}

} // namespace tolvik
