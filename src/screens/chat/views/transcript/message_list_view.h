#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/row_thread.h"
#include "models/chat/messages/transcript_rows.h"
#include "screens/chat/views/threads/room_thread_rows.h"
#include "screens/chat/views/transcript/transcript_fetches.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QVariantAnimation;

namespace tolvik {

class AppButton;
class KeyedList;
class ReplyParents;
class StateContainer;
class TranscriptFolds;
class TranscriptSelectionArea;
class TypingIndicatorWidget;
enum class ChatLoadState;

// The loading skeleton of a transcript: eight placeholder rows.
QWidget* makeMessageListSkeleton(QWidget* parent = nullptr);

// What the transcript hands the thread row of one head message.
struct ThreadRowRequest
{
    ChatMessage message;
    ChatRoom room; // the room or thread the list shows
    RowThread thread;
    bool runHead = false; // the row stands in place of a message that heads a run
    // Opens the thread: at tap time a thread known only by id is looked up; nothing when unknown.
    std::function<void()> onOpen;
    // The list's state; without it only rows that read nothing of it are drawn.
    StateContainer* state = nullptr;
    // Items, rooms and threads the row opens.
    RoomThreadRowActions actions;
};
using ThreadRowFactory = std::function<QWidget*(const ThreadRowRequest&)>;
// The row of a head message: a pull request's, a shared item's, else its thread's.
QWidget* makeDefaultThreadRow(const ThreadRowRequest& request);

// What the room does with its rows' own actions; a row offers an action only where it is set.
struct MessageRowHandlers
{
    // Answer this message from the room's composer.
    std::function<void(const ChatMessage&)> onReply;
    std::function<void(const QString& messageId)> onOpenQuoted;
    std::function<void(const ChatMessage&)> onInfo;
    std::function<void(const ChatMessage&)> onLongPressSelect;
    std::function<void(const ChatMessage&)> onToggleSelection;
    std::function<void(const ChatMessage&)> onRetryFirstReply;
    // Toggles the viewer's reaction; none: the list's own handleReaction.
    std::function<void(const ChatMessage&, const QString& emoji)> onReaction;
    // The inline reaction bar was dismissed: the room drops its mark and leaves selection.
    std::function<void()> onInlineReactionsDone;
};

// What the room screen hands the transcript at each of its drawings.
struct MessageListInputs
{
    QList<ChatMessage> messages;    // rows to draw, oldest first
    QList<ChatMessage> allMessages; // the room's rows before filtering
    ChatRoom room;
    QList<ChatParticipant> participants;
    ChatLoadState loadState{};
    // A pending thread's source message, drawn inert above the oldest row.
    std::optional<ChatMessage> heldAnchor;
    std::optional<QString> currentUserId;
    QString currentUserName = QStringLiteral("Me");
    bool groupChat = false;
    bool postingBlocked = false;
    int unreadCount = 0;
    std::optional<QString> unreadAnchorId;
    std::optional<QString> lastSeenMessageId;
    std::optional<QString> jumpTargetId;
    QSet<QString> starredIds;
    QSet<QString> queuedBehindAgentIds;
    bool selectionMode = false;
    QSet<QString> selectedIds;
    // The message whose long press began the selection: its inline reaction bar is open.
    std::optional<QString> inlineReactionsId;
    // One older page; true: more may remain.
    std::function<QCoro::Task<std::optional<bool>>()> onLoadOlder;
    // Told after scroll changes: near the newest end, and the offset from it.
    std::function<void(bool nearBottom, int offsetFromNewest)> onScrollState;
    MessageBubbleCallbacks callbacks;
    MessageRowHandlers rowHandlers;
    // Reaction chips show without toggling (a room read-only for the viewer, an embed room).
    bool reactionsReadOnly = false;
    // Builds the thread row of a head message; none: makeDefaultThreadRow.
    ThreadRowFactory threadRowFactory;
};

// The transcript of the open room or thread: a KeyedList of painted rows
// keyed by client key (else id), newest at the bottom, with day separators,
// the unread divider and room-event pills; the empty state or the loading
// skeleton when there is nothing to draw.
class MessageListView : public QWidget
{
    Q_OBJECT

public:
    // Within this distance of the newest end the list follows new rows.
    static constexpr int kFollowDistance = 100;
    // Within this distance of the oldest loaded row an older page is asked for.
    static constexpr int kPageOlderDistance = 400;
    static constexpr int kAssumedRowHeight = 60;
    static constexpr int kInitialWaitMs = 400;
    static constexpr int kInitialWaitWithReadMs = 100;
    static constexpr int kFollowMs = 300;

    explicit MessageListView(StateContainer& state, QWidget* parent = nullptr);
    ~MessageListView() override;

    void setInputs(MessageListInputs inputs);
    const MessageListInputs& inputs() const { return _in; }
    // How the screen calls back from a call card (it starts an outgoing call in the room); a
    // list without it offers no call back.
    void setOnCallBack(std::function<void(CallType)> callBack) { _onCallBack = std::move(callBack); }
    const TranscriptPlan& plan() const { return _planned.plan; }

    KeyedList* list() const { return _list; }
    // Makes `part` of `parts` of the message rows a screenful of the window takes, ahead of the
    // first room shown (idle time), so that room binds rows that are already made and styled.
    void prepareRows(int part, int parts);
    // Lays out ahead the newest texts of a room that is not open, at the width its rows will
    // get, into layouts of their own that the rows take when the room opens (idle time: the
    // rooms whose rows the chat list shows). False when there was nothing to do: the room is
    // open or has no cached texts, they were laid out at this width already, or the list has
    // no width yet.
    bool layOutAhead(const QString& roomId);
    // Whether layOutAhead would lay anything out for the room now.
    bool needsLayOutAhead(const QString& roomId) const;
    // What every row of this transcript reads; the room screen wires its hooks.
    MessageBubbleContext& bubbleContext() const { return *_context; }
    // The rows' own actions as the list runs them: the room's, with the list's reaction toggle
    // where the room has none.
    const MessageRowHandlers& rowHandlers() const { return _rowHandlers; }
    // How a failed first reply is sent again (a pending thread's, through its node), where the
    // inputs give none; kept across drawings.
    void setFirstReplyRetry(std::function<void(const ChatMessage&)> retry);
    // Pixels from the newest end (0: at the newest row).
    int offsetFromNewest() const;
    void setOffsetFromNewest(int offset);
    // Selection across the rows and paging with Page Up and Page Down.
    TranscriptSelectionArea* selection() const { return _selection; }
    // A message row's plain text by its row key; empty for other rows.
    QString plainTextOfRow(const QString& key) const;
    // Brings a message's row to the middle of the view; false when it has no row.
    bool scrollToMessage(const QString& messageId);
    // Slides to the newest end in kFollowMs (the composer took focus).
    void slideToNewest() { scrollToNewest(true); }
    // The row of a message id (its client key where it has one).
    std::optional<QString> rowKeyOf(const QString& messageId) const;
    // Whether the message's row lies wholly below the view (false without a row).
    bool belowView(const QString& messageId) const;
    // Technical rows and folded details shown.
    void setActivityDetailsShown(bool shown);
    bool activityDetailsShown() const { return _detailsShown; }
    // Opened folded lines and the activity panels' loading mark; lives as long as the list.
    TranscriptFolds& folds() const { return *_folds; }
    // The "Activity details" switch; shown when the room has coordinated messages.
    AppButton* detailsSwitch() const { return _detailsSwitch; }
    bool loadingOlder() const { return _loadingOlder; }
    bool initialScrollDone() const { return _initialScrollDone; }
    // Receipts, e-mail delivery states and media the list asks for.
    TranscriptFetches& fetches() { return *_fetches; }
    // The messages replies quote when the list does not hold them.
    ReplyParents& replyParents() { return *_replyParents; }

    // How each listed message's thread row is drawn (leaves out none); runs follow it.
    const QHash<QString, ThreadRowDrawn>& threadRowsDrawn() const { return _threadRowsDrawn; }
    // Toggles the signed-in user's reaction, optimistically, then with the server's answer.
    void handleReaction(const ChatMessage& message, const QString& emoji);

    // Editing a sent text message in its row (message_list_editing.cpp): only
    // the viewer's own sent text messages; false when the message is not one
    // or has no row. Editing ends with the row's Cancel or an accepted save.
    bool editMessage(const QString& messageId);
    void endEdit();
    std::optional<QString> editTarget() const { return _editTarget; }

    // The line under the transcript: who is typing.
    TypingIndicatorWidget* typingLine() const { return _typingLine; }

    // The widget that shows now: "list", "empty" or "skeleton".
    QString showing() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TranscriptSelectionArea* _selection = nullptr;
    mutable qsizetype _selectableCount = -1;
    mutable QHash<QString, qsizetype> _selectableAt;

    class Delegate;
    // Runs a row's signals through the current row handlers.
    void connectRow(MessageBubble* bubble);
    // The row handlers of the inputs with the list's own defaults, and what the rows offer from them.
    void takeRowHandlers();
    void rebuildPlan();
    void refreshEmpty();
    void onScrolled();
    void maybeLoadOlder(bool hiddenRows);
    void scrollToInitialPosition();
    void scrollToNewest(bool animated);
    // Ends a slide to the newest end that is under way.
    void stopFollowing();
    [[nodiscard]] QCoro::Task<void> loadOlderPage();
    // Room events and folded rows (transcript_rows_built.cpp).
    QWidget* buildFoldedRow(const TranscriptRow& row, const std::function<QWidget*()>& messageRow);
    QWidget* cardRowOf(const ChatMessage& message);
    QWidget* detailsPanelOf(const ChatMessage& message);
    void showSourceOf(const QString& causeId);
    void redrawLiveRows();
    void syncDetailsSwitch();
    void placeDetailsSwitch();
    void setUpFolds();
    // Approval decisions: the chip rows under agent messages and what the rows read of them.
    void setUpDecisions();
    std::function<bool(const ChatMessage&)> releaseFoldTest() const;
    // Thread rows (message_list_threads.cpp).
    void watchThreadRows();
    QString threadRowsKey();
    void computeThreadRowsDrawn();
    // Whether a task or document drawn under its message has a discussion with a reply.
    bool itemDiscussionShown(const SharedItemRef& item);
    RoomThreadRowActions threadRowActions();
    // A task beside the chat where the tasks feature can, else the task's or document's page.
    void openItemOutside(bool task, const QString& id);
    // The typing line follows the open room's typists.
    void watchTyping();
    void deferPastFirstFrame();
    void afterFirstFrame(int layoutsBefore);
    void refreshTyping();
    // What stands under or instead of a message's row; `bodyShown` false: the message row is not drawn.
    QWidget* threadedPartOf(const ChatMessage& message, bool runHead, bool& bodyShown);

    StateContainer& _state;
    std::function<void(CallType)> _onCallBack;
    // Each call card's redraw with its live state, so the same message bound again keeps its card.
    QHash<const QObject*, std::function<void()>> _callCardRedraws;
    MessageListInputs _in;
    // A plan with its lookup tables and row keys, and what it was made from:
    // the lists by identity (held here, so a list seen again is unchanged) and
    // the inputs that shape rows. The unread divider is placed on it apart.
    struct PlannedRows
    {
        QList<ChatMessage> messages;
        QList<ChatMessage> allMessages;
        std::optional<QString> userId;
        std::optional<QString> heldAnchorId;
        std::optional<Instant> heldAnchorTime;
        QDate today;
        QByteArray zoneId;
        bool detailsShown = false;
        bool releaseCards = false;
        QHash<QString, ThreadRowDrawn> threadRowsDrawn;
        // What threadRowsDrawn was worked out from, so a switch back need not walk every message again.
        quint64 threadInputsEpoch = 0;
        ChatRoom threadRoom;
        bool planned = false;

        TranscriptPlan plan;
        QHash<QString, int> rowIndexByKey;
        // Row keys by message id where they differ from the id (client keys, the held anchor);
        // with a key used twice, every id.
        QHash<QString, QString> keyByIdApart;
        bool everyIdListed = false;
        QStringList keys;
        std::optional<QString> unreadAnchorId;
        QSet<QString> idsInList; // made when a pointer row first asks

        // The row key of a message id, when the plan has a row for it.
        std::optional<QString> keyOf(const QString& messageId) const;
        bool sameBasisAs(const PlannedRows& other) const;
        bool threadRowsStandFor(const QList<ChatMessage>& list, const ChatRoom& room, quint64 epoch) const;
    };
    void placeUnreadDivider();
    // The shown room's plan, and the one before it (a switch back plans nothing).
    PlannedRows _planned;
    PlannedRows _previousPlanned;
    std::shared_ptr<MessageBubbleContext> _context;
    MessageRowHandlers _rowHandlers;
    std::function<void(const ChatMessage&)> _firstReplyRetry;
    QStackedLayout* _stack = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _skeleton = nullptr;
    QWidget* _loadingBadge = nullptr;
    QPointer<QVariantAnimation> _slide;
    std::shared_ptr<TranscriptFolds> _folds;
    AppButton* _detailsSwitch = nullptr;
    bool _detailsShown = false;
    // Rows made while this is set are spares made ahead of the first room.
    bool _preparingRows = false;
    // The row that lays texts out ahead: never shown, bound under a context of its own whose
    // layouts are the ones the transcript's rows fall back on.
    std::shared_ptr<MessageBubbleContext> _aheadContext;
    std::unique_ptr<MessageBubble> _aheadRow;
    // What each room's texts were last laid out ahead for (its newest row and the width).
    QHash<QString, QString> _aheadDone;
    struct AheadPlan
    {
        QList<ChatMessage> cached;
        int width = 0;
        int height = 0;
        double windowWidth = 0;
        QString stamp;
    };
    std::optional<AheadPlan> aheadPlanOf(const QString& roomId) const;
    bool _loadingOlder = false;
    bool _reachedStart = false;
    bool _initialScrollDone = false;
    bool _initialScrollBusy = false;
    bool _everPositioned = false;
    // The list's margin while a room's first frame builds only what shows.
    std::optional<int> _heldOverscan;
    int _firstFrameGeneration = 0;
    bool _nearBottom = true;
    int _lastLength = 0;
    int _lastAutoPageLength = -1;
    QString _roomId;
    std::unique_ptr<TranscriptFetches> _fetches;
    std::unique_ptr<ReplyParents> _replyParents;
    QHash<QString, ThreadRowDrawn> _threadRowsDrawn;
    TypingIndicatorWidget* _typingLine = nullptr;
    std::unique_ptr<QObject> _typingWatch; // its death ends the listener of the watched room
    QString _threadRowsKey;
    quint64 _threadInputsEpoch = 0;
    bool _watchingSharedItems = false; // the run map reads item discussions
    std::function<void()> _recheckThreadRows;
    AliveToken _alive;
    std::optional<QString> _editTarget;
    // Moves when what rows read besides their inputs may have changed (the viewer, the people,
    // decisions, a redraw asked for): a row bound under another epoch is bound again.
    quint64 _bindEpoch = 1;
};

} // namespace tolvik
