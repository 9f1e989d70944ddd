#pragma once

#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FourPanelLayout;
class StateContainer;
struct ChatRoom;

// The rail takes half the window without a resize handle while true; nothing sets it yet.
extern const Provider<ValueNotifier<bool>> chatRailTheaterModeProvider;

// Ties the rail to the feature section while it is held (the shell holds it
// for the window's life): moving from one section to another dismisses the
// rail and closes the secondary document.
class ChatRailSectionFollower final : public StateNotifier<int>
{
public:
    explicit ChatRailSectionFollower(StateContainer& state);

private:
    QString _section;
};
extern const Provider<ChatRailSectionFollower> chatRailFollowsSectionProvider;

// Never while the chats feature is active; otherwise as summoned.
bool chatRailShown(const QString& activeFeature, bool summoned);

// How the rail builds what it shows; empty members: the chat's own views.
struct ChatRailViews
{
    std::function<QWidget*(StateContainer& lane)> room;
    // `created` takes the room a pending node became.
    std::function<QWidget*(StateContainer& lane, ChatRoom node, std::function<void(ChatRoom)> created)> draftNode;
    std::function<QWidget*(StateContainer& lane, Document document, std::function<void()> back)> document;
};

// The scope around the rail's content: pane "rail", and no threads
// directory, meeting details or live transcript inside it.
std::unique_ptr<StateContainer> makeChatRailLane(StateContainer& window);

// The column at the window's right edge outside the chats feature: the
// secondary document, else the rail's pending node, else the selected room.
// Selecting another chat closes the secondary document and drops a pending
// node of another room.
class ChatRail : public QWidget
{
public:
    explicit ChatRail(StateContainer& window, ChatRailViews views = {}, QWidget* parent = nullptr);
    ~ChatRail() override;

    // The key of what is shown: the document id, "rail-draft-<id>", "rail-content" or empty.
    QString contentKey() const { return _key; }
    QWidget* content() const { return _content; }
    StateContainer& lane() const { return *_lane; }

protected:
    // Content is built only while the rail is on screen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onSelected(const std::optional<QString>& roomId);
    void refresh();

    StateContainer& _window;
    ChatRailViews _views;
    std::unique_ptr<StateContainer> _lane;
    std::optional<QString> _selectedId;
    QString _key;
    QPointer<QWidget> _content;
    QWidget* _host = nullptr;
};

// Puts the rail into the main layout and keeps the layout told whether it is
// summoned (a chat selected and summoned, or a secondary document open) and
// whether theater mode is on.
void installChatRail(FourPanelLayout& layout, StateContainer& window);

} // namespace tolvik
