#include "galleries/chat/chat_picker_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_sample_records.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/utils/picker_sections.h"
#include "screens/chat/views/picking/chat_selection_row.h"
#include "screens/chat/views/picking/share_composer_bar.h"
#include "utils/async/spawn.h"
#include "screens/chat/views/picking/chat_picker_dialog.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/text/text_controller.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatRoom chatPickerGalleryRoom(const QString& id, const QString& name, std::optional<QString> team,
                               std::optional<QString> parent = std::nullopt,
                               ChatRoomType type = ChatRoomType::group, const QString& last = {})
{
    ChatRoom room = gallerySampleRoom(id, name, std::move(team), type);
    room.parentRoomId = std::move(parent);
    if (!last.isEmpty())
        room.lastMessageContent = last;
    return room;
}

// Sections in picker order (the active workspace first), each room followed by its threads.
QList<ChatRoom> chatPickerGalleryRooms()
{
    const QList<ChatRoom> rooms{
        chatPickerGalleryRoom("acme-launch", "Launch", QStringLiteral("acme"), std::nullopt, ChatRoomType::group,
                              "Press kit is ready for review"),
        chatPickerGalleryRoom("acme-design", "Design review", QStringLiteral("acme"), std::nullopt, ChatRoomType::group,
                              "New mocks are up"),
        chatPickerGalleryRoom("north-ops", "Ops rota", QStringLiteral("northwind"), std::nullopt, ChatRoomType::group,
                              "Swapping Friday with Ana"),
        chatPickerGalleryRoom("north-billing", "Billing", QStringLiteral("northwind")),
        chatPickerGalleryRoom("me-notes", "Reading list", std::nullopt, std::nullopt, ChatRoomType::group, "See you at 3"),
        chatPickerGalleryRoom("me-family", "Family", std::nullopt),
    };
    const QHash<QString, QList<ChatRoom>> threads{
        {"acme-launch",
         {chatPickerGalleryRoom("t-press", "Press kit", QStringLiteral("acme"), QStringLiteral("acme-launch")),
          chatPickerGalleryRoom("t-budget", "Budget", QStringLiteral("acme"), QStringLiteral("acme-launch"))}},
        {"north-ops",
         {chatPickerGalleryRoom("t-holiday", "Holiday cover", QStringLiteral("northwind"), QStringLiteral("north-ops"))}},
    };
    const QSet<QString> workspaces{"acme", "northwind"};
    QHash<QString, QList<ChatRoom>> bySection;
    for (const ChatRoom& room : rooms)
        bySection[sectionKeyForRoom(workspaces, {}, room.teamId)].append(room);
    const QSet<QString> present(bySection.keyBegin(), bySection.keyEnd());
    QList<ChatRoom> ordered;
    for (const QString& key : orderSectionKeys(present, {"acme", "northwind"}, QStringLiteral("northwind"))) {
        for (const ChatRoom& room : bySection.value(key)) {
            ordered.append(room);
            const auto nesting = nestPickerThreads(room.name.value_or(QString()), QString(), threads.value(room.id), true);
            if (nesting)
                ordered.append(nesting->visibleThreads);
        }
    }
    return ordered;
}

} // namespace

ChatPickerGallery::ChatPickerGallery(bool withBar)
    : _root(std::make_unique<StateContainer>()),
      _state(std::make_unique<StateContainer>(
          *_root, std::vector<ProviderOverride>{
                      chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me")))})),
      _withBar(withBar)
{
    setObjectName(QStringLiteral("chat_picker_gallery"));
    resize(withBar ? 640 : 900, withBar ? 360 : 700);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    if (!withBar) {
        new OverlayHost(this);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    for (const auto& [name, selected, toggle] : {std::tuple{"Launch", true, true}, std::tuple{"Ana Ruiz", false, true},
                                                  std::tuple{"Ben Okafor", false, false}}) {
        auto* label = new QLabel(QString::fromLatin1(name));
        column->addWidget(new ChatSelectionRow(selected, toggle ? std::function<void()>([] {}) : std::function<void()>(),
                                               label));
    }
    column->addStretch(1);
    auto* text = new TextController(QStringLiteral("Notes from today's call"), this);
    auto* thumb = new QLabel;
    thumb->setFixedSize(44, 44);
    thumb->setStyleSheet(QStringLiteral("background: #8E8E93; border-radius: 8px;"));
    column->addWidget(new ShareComposerBar({text, QStringLiteral("Add a caption..."), true, true, false, [] {}, thumb}));
    auto* empty = new TextController(QString(), this);
    column->addWidget(new ShareComposerBar({empty, QStringLiteral("Add a message..."), false, true, true, [] {}}));
}

ChatPickerGallery::~ChatPickerGallery()
{
    // The widgets read the containers until they go.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ChatPickerGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

void ChatPickerGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened || _withBar)
        return;
    _opened = true;
    QPointer<ChatPickerGallery> self(this);
    StateContainer* state = _state.get();
    QTimer::singleShot(0, this, [self, state] {
        if (!self)
            return;
        spawn([](QPointer<ChatPickerGallery> page, StateContainer* container) -> QCoro::Task<void> {
            co_await ChatPickerDialog::show(page.data(), *container, chatPickerGalleryRooms(), QStringLiteral("Share to"));
        }(self, state),
              "chat picker preview");
    });
}

} // namespace tolvik
