#include "screens/chat/chat_rail.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/chat_node_view.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/shell/four_panel_layout.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The rail's ground with the pane border drawn over its left edge.
class ChatRailFrame : public QWidget
{
public:
    explicit ChatRailFrame(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("chat-rail-frame"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
        paintPaneBorder(painter, rect(), Qt::LeftEdge);
    }
};

} // namespace

const Provider<ValueNotifier<bool>> chatRailTheaterModeProvider{
    "chatRailTheaterModeProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

ChatRailSectionFollower::ChatRailSectionFollower(StateContainer& state) : StateNotifier(0)
{
    auto& navigation = state.read(navigationProvider);
    _section = navigation.state().activeFeature;
    StateContainer* container = &state;
    listen(navigation, this, [this, container](const NavigationState& nav) {
        const QString previous = _section;
        _section = nav.activeFeature;
        if (previous.isEmpty() || previous == nav.activeFeature)
            return;
        container->read(chatRailSummonedProvider).setState(false);
        container->read(openDocumentsProvider).closeSecondary();
    });
}

const Provider<ChatRailSectionFollower> chatRailFollowsSectionProvider{
    "chatRailFollowsSectionProvider",
    [](StateContainer& state) { return std::make_unique<ChatRailSectionFollower>(state); }};

bool chatRailShown(const QString& activeFeature, bool summoned)
{
    return activeFeature != QLatin1String("chats") && summoned;
}

std::unique_ptr<StateContainer> makeChatRailLane(StateContainer& window)
{
    return std::make_unique<StateContainer>(
        window, std::vector<ProviderOverride>{
                    chatPaneProvider.overrideWithValue(ChatPane::rail),
                    threadsDirectoryOpenProvider.overrideWithValue(false),
                    meetingDetailsProvider.overrideWithValue(std::optional<MeetingDetailsEntry>()),
                    liveTranscriptPaneProvider.overrideWithValue(std::optional<LiveTranscriptEntry>()),
                });
}

ChatRail::ChatRail(StateContainer& window, ChatRailViews views, QWidget* parent)
    : QWidget(parent), _window(window), _views(std::move(views)), _lane(makeChatRailLane(window))
{
    setObjectName(QStringLiteral("chat-rail"));
    if (!_views.room)
        _views.room = [](StateContainer& lane) -> QWidget* { return new ChatDetailScreen(lane); };
    if (!_views.draftNode) {
        _views.draftNode = [](StateContainer& lane, ChatRoom node, std::function<void(ChatRoom)> created) -> QWidget* {
            auto* view = new ChatNodeView(lane, node, ChatPane::rail);
            QObject::connect(view, &ChatNodeView::created, view,
                             [created = std::move(created)](const ChatRoom& room) { created(room); });
            return view;
        };
    }
    if (!_views.document) {
        _views.document = [](StateContainer& lane, Document document, std::function<void()> back) -> QWidget* {
            const auto& pane = lane.read(chatLinkViewsProvider).hooks().documentPane;
            return pane ? pane(lane, document, back, {}, false) : new ChatDocumentPanel(lane, document.id, {}, back);
        };
    }
    auto* frame = new ChatRailFrame;
    _host = frame;
    auto* pane = new ResizablePane(frame, PaneWidth::sidePanel(), &_window.read(paneWidthProvider), true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pane);
    // In theater mode the rail takes half the window and is not resized by hand.
    listen(
        _window.read(chatRailTheaterModeProvider), pane, [pane](bool theater) { pane->setHandleActive(!theater); }, true);

    auto again = [this](const auto&) { refresh(); };
    listen(_window.read(railDraftNodeProvider), this, again);
    listen(_window.read(secondaryDocumentProvider), this, again);
    listen(
        _window.read(selectedChatProvider), this,
        [this](const std::optional<ChatRoom>& room) {
            onSelected(room ? std::optional<QString>(room->id) : std::nullopt);
            refresh();
        },
        true);
}

ChatRail::~ChatRail()
{
    // The content reads the lane; it goes first.
    delete _content.data();
}

void ChatRail::onSelected(const std::optional<QString>& roomId)
{
    const std::optional<QString> previous = _selectedId;
    _selectedId = roomId;
    if (!roomId || roomId == previous)
        return;
    _window.read(openDocumentsProvider).closeSecondary();
    auto& draft = _window.read(railDraftNodeProvider);
    if (draft.state() && draft.state()->parentRoomId != roomId)
        draft.setState(std::nullopt);
}

void ChatRail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void ChatRail::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refresh();
}

void ChatRail::refresh()
{
    const std::optional<Document> document = _window.read(secondaryDocumentProvider).state();
    const std::optional<ChatRoom> draft = _window.read(railDraftNodeProvider).state();
    const std::optional<ChatRoom> selected = _window.read(selectedChatProvider).state();
    QString key;
    if (!isVisible())
        key.clear();
    else if (document)
        key = QStringLiteral("rail-document-") + document->id;
    else if (draft)
        key = QStringLiteral("rail-draft-") + draft->id;
    else if (selected)
        key = QStringLiteral("rail-content");
    if (key == _key)
        return;
    _key = key;
    if (_content)
        _content->deleteLater();
    _content = nullptr;
    if (key.isEmpty())
        return;
    StateContainer* window = &_window;
    if (document) {
        _content = _views.document(*_lane, *document, [window] { window->read(openDocumentsProvider).closeSecondary(); });
    } else if (draft) {
        _content = _views.draftNode(*_lane, *draft, [window](ChatRoom created) {
            // The created room goes on showing here as the selected chat.
            window->read(railDraftNodeProvider).setState(std::nullopt);
            spawn(ThreadNavigator(*window).hooks().selectChat(created.id), "select the rail's created room");
        });
    } else {
        _content = _views.room(*_lane);
    }
    if (_content) {
        _content->setParent(_host);
        _host->layout()->addWidget(_content);
        _content->show();
    }
}

void installChatRail(FourPanelLayout& layout, StateContainer& window)
{
    // Held for the window's life: a change of feature section dismisses the rail.
    window.read(chatRailFollowsSectionProvider);
    layout.setChatRail(new ChatRail(window));
    QPointer<FourPanelLayout> guard(&layout);
    StateContainer* state = &window;
    auto update = [guard, state](const auto&) {
        if (!guard)
            return;
        const bool summoned = state->read(chatRailSummonedProvider).state();
        const bool chat = state->read(selectedChatProvider).state().has_value();
        const bool document = state->read(secondaryDocumentProvider).state().has_value();
        guard->setTheaterMode(state->read(chatRailTheaterModeProvider).state());
        guard->setChatRailSummoned((summoned && chat) || document);
    };
    listen(window.read(chatRailSummonedProvider), &layout, update);
    listen(window.read(selectedChatProvider), &layout, update);
    listen(window.read(secondaryDocumentProvider), &layout, update);
    listen(window.read(chatRailTheaterModeProvider), &layout, update, true);
}

} // namespace tolvik
