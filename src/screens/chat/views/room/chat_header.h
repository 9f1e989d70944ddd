#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/state/key_changes.h"
#include "utils/async/next_turn_call.h"
#include "widgets/menus/anchored_menu.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace tolvik {

class AppIconButton;
class HeaderCountIconButton;
class PersonAvatar;
class RowTextLines;
class StateContainer;
struct HeaderCountIconButtonConfig;

// What the room screen gives its header on every drawing.
struct ChatHeaderInputs
{
    ChatRoom room;
    QList<ChatParticipant> participants;
    bool isStartingCall = false;
    bool isOnCall = false;
    bool isSearchOpen = false;
    qint64 pinnedCount = 0;
    qint64 upcomingMeetings = 0;
    bool smartScheduling = false; // the feature is on: "Schedule meeting" shows
    ChatLoadState loadState = ChatLoadState::unknown;
    bool onPushedPage = false; // the room is a pushed page (narrow windows)
    // The surrounding layout offers the side-column toggle, and whether that column is open.
    bool linkedColumnToggle = false;
    bool linkedColumnOpen = false;

    bool operator==(const ChatHeaderInputs&) const = default;
};

// One action of the header's row or its folded menu.
struct ChatHeaderAction
{
    QString id;
    QString label;
    QString tooltip;
    std::optional<QString> spokenLabel;
    char32_t icon = 0;
    qint64 count = 0;
    std::optional<QColor> badgeColor;
    std::optional<QColor> badgeTextColor;
    bool selected = false;

    bool operator==(const ChatHeaderAction&) const = default;
};

// The bar over a room: back or close by pane, avatar, title and status line,
// the room's actions (folded into "More room actions" on narrow windows, in
// the side panel and in a column) and the call button. It keeps no state of
// its own: the room screen sets its inputs, and it follows the room list, the
// signed-in user and the user cache. What belongs to the room screen is told
// by signals; threads, back and close go through the thread navigator.
class ChatHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideHeight = 48;
    static constexpr int kCompactHeight = 56;

    explicit ChatHeader(StateContainer& state, QWidget* parent = nullptr);

    // Equal inputs draw nothing again (an open menu stays open while messages arrive).
    void setInputs(ChatHeaderInputs inputs);
    const ChatHeaderInputs& inputs() const { return _inputs; }
    // Paints the buttons, title and status line of a header like this one once, offscreen and
    // apart from its own parts, ahead of the first room (idle time): their styles, glyphs and
    // fonts are then ready when that room's header is built and painted.
    void prepareLook() const;

    // What the last drawing showed.
    QString title() const { return _title; }
    QString statusText() const { return _status; }
    QList<ChatHeaderAction> actions() const { return _actions; }
    bool folded() const { return _folded; }
    bool compact() const;
    // Threads under the room and their unread sum, from the room list.
    qint64 threadCount() const { return _threadCount; }
    qint64 threadUnread() const { return _threadUnread; }

    // The members line of a group, named through the user cache.
    QString memberSummary() const;
    // The header's actions in their order for the current inputs.
    QList<ChatHeaderAction> buildActions() const;

Q_SIGNALS:
    void searchToggled();
    void pinnedToggled();
    void contactInfoToggled();
    void groupInfoRequested();
    void callRequested(CallType type);
    void scheduleRequested();
    void linkedColumnToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void rebuild();
    void runAction(const QString& id);
    void goBack();
    QWidget* buildLeading();
    QWidget* buildAvatar();
    // The avatar box's picture and presence dot for the current inputs.
    void fillAvatar(QWidget* box);
    QWidget* buildCallButton();
    void applyCallState(AppIconButton& call) const;
    HeaderCountIconButtonConfig actionButtonConfig(const ChatHeaderAction& action, bool narrow) const;
    HeaderCountIconButtonConfig sideColumnToggleConfig(bool narrow) const;
    void buildParts();
    // The built parts take the current texts, counts and avatar.
    void updateParts();
    QWidget* buildFoldedMenu(const QString& key, const QString& tooltip);
    QWidget* buildCloseControl();
    QString headerTitle() const;
    QString headerStatus() const;
    std::optional<QString> viewerId() const;
    ChatPane pane() const;
    void refreshThreadCounts();
    // Whether a change to the room list can change the thread counts: it names a room counted
    // last time or one below the shown room now.
    bool threadCountsTouchedBy(const KeyChanges& changes) const;
    // The peer of a direct room whose avatar the header shows; empty otherwise.
    QString shownPeer() const;
    // The presence dot's colour for `peer`; none while its presence is not known.
    std::optional<QColor> peerDotColour(const QString& peer) const;

    // What the built parts show besides the inputs: equal, a redraw keeps them.
    struct Look
    {
        bool narrow = false;
        ChatPane where{};
        int brightness = 0;
        QString title;
        QString status;
        QList<ChatHeaderAction> actions;
        std::optional<QString> viewer;
        QString peer;
        std::optional<QColor> peerDot;
        qint64 threadCount = 0;
        qint64 threadUnread = 0;
        // Shown as a linked column's item: its back (or close) and "Open full page".
        bool inItem = false;
        bool itemSteps = false;
        bool itemOpensFull = false;

        bool operator==(const Look&) const = default;
    };
    // Which parts a drawing has, in which order: equal, the parts built are updated in place.
    struct Shape
    {
        bool narrow = false;
        ChatPane where{};
        int brightness = 0;
        bool inItem = false;
        bool itemSteps = false;
        bool itemOpensFull = false;
        bool onPushedPage = false;
        bool threadTitle = false;
        bool thread = false;
        QString threadRoom; // a thread's parts follow their room
        bool embed = false;
        bool placeholder = false;
        bool hasStatus = false;
        bool folded = false;
        QStringList actionIds;
        // Folded, the menu's rows and count are built with it.
        QList<ChatHeaderAction> menuActions;
        qint64 menuUnread = 0;
        bool call = false;
        bool sideColumnToggle = false;

        bool operator==(const Shape&) const = default;
    };
    Shape shapeOf(const Look& look) const;

    StateContainer& _state;
    ChatHeaderInputs _inputs;
    bool _hasInputs = false;
    // Follows the own assistant's name for the shown room; replaced when the room changes.
    std::unique_ptr<QObject> _assistantTitleWatch;
    QString _assistantTitleRoomId;
    NextTurnCall _redrawLater{this, [this] { rebuild(); }};
    bool _lastCompact = false;
    QHBoxLayout* _row = nullptr;
    QString _title;
    QString _status;
    QList<ChatHeaderAction> _actions;
    bool _folded = false;
    qint64 _threadCount = 0;
    qint64 _threadUnread = 0;
    QSet<QString> _threadCountRooms; // the rooms the counts were made from
    QPointer<AnchoredMenu> _menu;
    std::optional<Look> _builtLook; // none: the next redraw builds
    std::optional<Shape> _builtShape;
    // The title and status lines' shaped texts: a room switch shapes each once.
    std::shared_ptr<RowTextLines> _lines;
    QPointer<QLabel> _titleLabel;
    QPointer<QLabel> _statusLabel;
    QPointer<QWidget> _avatarBox;
    QPointer<PersonAvatar> _personAvatar;
    QList<QPointer<HeaderCountIconButton>> _actionButtons;
    QPointer<AppIconButton> _callButton;
    QPointer<HeaderCountIconButton> _sideColumnToggle;
    QPointer<QWidget> _meetingWindowToggle;
    QString _watchedPeer;
    QMetaObject::Connection _peerWatch;
};

} // namespace tolvik
