#pragma once

#include "core/layout/chat_transcript_spacing.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/composer/composer_audience.h"
#include "models/chat/messages/message_row_rules.h"
#include "models/chat/composer/sending_clock.h"
#include "models/chat/rooms/tick_calculator.h"
#include "widgets/chat/media/bubble_media_actions.h"
#include "widgets/chat_media/chat_media_services.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/actions/message_options_sheet.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AudioMessagePlaybacks;
class FieldMentionPicker;
class InlineReactionBar;
class MessageEditField;
class MessageHoverBar;
class MessageMarkImages;
class RetiredRowContents;
class MessageMetaPart;
class MessageReactionChips;
class MessageTextLayouts;
class RowTextLines;
class ReplyThumbnail;

// Which of a row's own actions its room takes; a row offers an action only where it is set,
// and tells it by its signal.
struct MessageBubbleOffers
{
    bool reply = false;
    bool openQuoted = false;
    bool info = false;
    bool longPressSelect = false;
    bool toggleSelection = false;
    // A failed first reply is sent again by the room instead of the plain resend.
    bool retryFirstReply = false;
    bool reaction = false;

    bool operator==(const MessageBubbleOffers&) const = default;
};

// What a row asks of its room beyond its signals.
struct MessageBubbleCallbacks
{
    // The options sheet (long press in the regular layout, right click).
    std::function<void(const ChatMessage&, const QPoint& globalPos)> openOptions;
    // The contact card of a person, opened from the avatar and the name.
    std::function<void(const QString& userId, const QString& roomId)> showContactInfo;
    // A failed own send: send it again, or drop it (throws when that fails).
    std::function<void(const QString& roomId, const QString& messageId)> retryFailed;
    std::function<QCoro::Task<void>(const QString& roomId, const QString& messageId)> discardFailed;
    // True while the account that was signed in when it was taken still is.
    std::function<std::function<bool()>()> accountCheck;
    // Dismisses someone else's private event note (throws when that fails).
    std::function<QCoro::Task<void>(const ChatMessage&)> dismissNote;
    // Reactions: who reacted with what (the room's reactions sheet).
    std::function<void(const ChatMessage&)> openReactionsSheet;
    // The room's actions on a message, as the options sheet offers them; the
    // hover bar and its menu read them. None: no hover bar.
    std::function<std::optional<MessageOptionsRequest>(const ChatMessage&)> messageActions;
};

// Contents rows replaced, destroyed a turn later instead of in the bind that replaced them:
// tearing down laid-out texts is work a room's first frame need not wait for. While held,
// through that frame, they wait for release.
class RetiredRowContents : public std::enable_shared_from_this<RetiredRowContents>
{
public:
    void add(std::unique_ptr<MessageContentView> content);
    void hold();
    // Destroys what waits and ends the hold.
    void release();
    int size() const { return int(_contents.size()); }

private:
    std::vector<std::unique_ptr<MessageContentView>> _contents;
    bool _held = false;
    bool _queued = false;
};

// The knowledge chip's tooltip and accessible name: "Earned 3 Knowledge for this message".
QString knowledgeRewardChipText(qint64 points);

// What the rows of one transcript share: the viewer and the open room.
struct MessageBubbleContext
{
    std::optional<QString> viewerId;
    QString currentUserName = QStringLiteral("Me");
    QStringList viewerTeamIds;
    // The open room's default audience when the row's message belongs to it.
    std::optional<ComposerAudience> roomDefaultAudience;
    bool viewerIsInternal = false;
    bool isGroupChat = false;
    // The knowledge-reward feature is on: a message whose metadata holds points shows its chip.
    bool knowledgeRewardsShown = false;
    // The tick of an own message (receipts of the open room); persisted fields when unset.
    std::function<TickState(const ChatMessage&)> tickOf;
    // A recent message's row shows for the first time (the send-to-screen trace); none: not traced.
    std::function<void(const ChatMessage&)> traceRender;
    // The live cached name of a person, when the cache knows one.
    std::function<std::optional<QString>(const QString& personId)> liveNameOf;
    // Why the backend refused a send, by message id.
    std::function<std::optional<QString>(const QString& messageId)> refusalOf;
    // Whether an approval row only restates an outcome shown elsewhere.
    std::function<bool(const ChatMessage&)> approvalRestated;
    // The room's people, for mentions in the text.
    QList<ChatParticipant> participants;
    MessageBubbleOffers offers;
    MessageBubbleCallbacks callbacks;
    // What the content may do beyond the row's own callbacks (links, locks, snack bars).
    MessageContentActions contentActions;
    InternalLinkPreviews* previews = nullptr;
    // The account's media services the rows' pictures, voice notes, videos, cards and polls read.
    ChatMediaServices media;
    // Media messages: analysis and transcription retries, upload resets.
    MessageMediaCalls mediaCalls;
    // In-place editing of own text messages: stores an edit (throws when
    // refused) and ends a row's editing (its list's business).
    std::function<QCoro::Task<void>(QString messageId, QString text)> saveEdit;
    std::function<void(const QString& messageId)> endEdit;
    // The editor's "@" picker; none: the editor offers no mentions.
    std::function<std::unique_ptr<FieldMentionPicker>(MessageEditField& editor)> editMentions;
    // Reactions: a room read-only for the viewer, or an embed room, shows chips without toggling.
    bool reactionsReadOnly = false;
    // An embed room: no inline reaction bar.
    bool inEmbedRoom = false;
    // Laid-out message texts the rows share; none: each row lays out its own.
    std::shared_ptr<MessageTextLayouts> textLayouts;
    // Shaped one-line texts (names, times, labels) the rows share; none: each paint shapes its own.
    std::shared_ptr<RowTextLines> textLines;
    // The marks of the rows' meta lines, stroked once; none: each paint strokes its own.
    std::shared_ptr<MessageMarkImages> markImages;
    // Where rows put the contents they replaced, to be destroyed after the frame; none: at once.
    std::shared_ptr<RetiredRowContents> retiredContents;
    // Voice messages' playbacks the rows share, so a rebuilt row plays on; none: each row's its own.
    std::shared_ptr<AudioMessagePlaybacks> audioPlaybacks;
};

// The per-row inputs beside the message.
struct MessageBubbleInputs
{
    ChatMessage message;
    std::optional<ChatMessage> repliedMessage;
    bool showAvatar = false;
    bool isSelected = false;
    bool isHighlighted = false;
    bool selectionMode = false;
    bool countsInRoom = true;
    bool isStarred = false;
    bool isQueuedForAgent = false;
    bool actionsHidden = false;
    // The row follows a room notice pill.
    bool noticeAbove = false;
    // The row shows its edit field instead of the text.
    bool editing = false;
    // The album this row heads (two or more messages); empty otherwise.
    QList<ChatMessage> albumMessages;
    // The inline reaction bar is open under this message (narrow windows).
    bool showInlineReactions = false;

    bool operator==(const MessageBubbleInputs&) const = default;
};

// One message as a transcript row: avatar column, sender line, reply quote,
// audience labels, text and meta, laid out once at bind and painted by the
// row itself. Mail rows keep a filled bubble with a tail; deleted rows and
// restated approvals are zero high. Lives in a KeyedList: it reports height
// changes through `heightChanged`.
class MessageBubble : public QWidget, private MessageContentHost
{
    Q_OBJECT

public:
    explicit MessageBubble(std::shared_ptr<const MessageBubbleContext> context, QWidget* parent = nullptr);
    ~MessageBubble() override;

    void bind(MessageBubbleInputs inputs);
    // Makes the sender's avatar ahead of the first binding that shows one (a row made at
    // idle): that binding then turns it to its sender instead of building and styling one.
    void prepareAvatar();
    const MessageBubbleInputs& inputs() const { return _in; }
    // Whether its long text was last toggled open (it may still be being made ready).
    bool isExpanded() const { return _expanded; }
    // How often the row was bound: a transcript keeps rows whose inputs did not change.
    int bindings() const { return _bindings; }
    // What the bubble draws as its content (a picture, a video, a file...); null while it has none.
    MessageContentView* contentView() const { return _content.get(); }

    // The window width that picks compact (< 768) or regular; the window's own when unset.
    void setLayoutWidth(std::optional<double> width);
    bool isCompact() const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // State the row derives, for its owner and tests.
    bool isOwn() const { return _own; }
    bool mentionsViewer() const { return _mentionsViewer; }
    RowHighlight highlight() const;
    StatusMark statusMark() const;
    bool showsSendingClock() const { return _clock.visible(); }
    double swipeOffset() const { return _swipe ? _swipe->offset() : 0; }
    bool hovered() const { return _hovered; }
    bool offersActions() const;
    // Where the failed mark is, in row coordinates; empty without one (or,
    // when the text flows it, before the row was painted).
    QRectF failedMarkRect() const;
    RowMargins margins() const;
    QRectF bodyRect() const;
    // Where the content (text, card, picture) is drawn, in row coordinates; empty without one.
    QRectF contentRect() const;
    // The texts the row draws, in order (sender line, quote, labels, content, meta).
    QStringList drawnTexts() const;

    // A menu of this row is open: the hover highlight stays after the pointer left.
    void setRowMenuOpen(bool open);
    bool showsHover() const;
    // A menu of the row is open, or the bar's own menu is opening right now.
    bool rowMenuOpen() const;
    // The hover overlays while shown (message_bubble_hover.cpp): the time in
    // the gutter (rows without an avatar) and the hover bar.
    QWidget* hoverTime() const { return _hoverTime; }
    MessageHoverBar* hoverBar() const;

    // Opens the failed-send sheet for this row.
    void showFailedSendSheet();

    // The edit field while the row is being edited (message_bubble_editing.cpp).
    MessageEditField* editField() const { return _editField; }
    // The chips under the message; none while it has no reactions (message_bubble_reactions.cpp).
    MessageReactionChips* reactionChips() const { return _chips; }
    // The inline reaction bar while it is open under this row.
    InlineReactionBar* inlineReactionBar() const;
    // The round "More" button over a single picture while the pointer is on it.
    QWidget* imageMoreButton() const { return _imageMore.data(); }
    // The picture of a single image message that has its file, in row coordinates; empty otherwise.
    QRectF singleImageRect() const;

Q_SIGNALS:
    void heightChanged();
    // The row's own actions, each sent only where the context offers it.
    // Answer this message from the room's composer.
    void replyRequested(const ChatMessage& message);
    void quotedMessageOpened(const QString& messageId);
    void infoRequested(const ChatMessage& message);
    void longPressSelected(const ChatMessage& message);
    void selectionToggled(const ChatMessage& message);
    void firstReplyRetryRequested(const ChatMessage& message);
    // Toggles the viewer's reaction with that emoji.
    void reactionToggled(const ChatMessage& message, const QString& emoji);
    // The inline reaction bar was dismissed: the room drops its mark and leaves selection.
    void inlineReactionsDone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the content tells its row.
    void contentSizeChanged() override;
    void contentNeedsPaint() override;
    void failedMarkTapped() override;
    void contentExpandedChanged(bool expanded) override;
    void checklistOpenChanged(std::optional<bool> open, bool live) override;
    void videoAspectRatioKnown(double ratio) override;

    struct Layout;
    void relayout(int width);
    // The advance of a meta line's text, measured through the shaped lines its paint draws from.
    double metaTextAdvance(const QFont& font, const QString& text) const;
    // Lays the row out at its current width when it is not yet.
    void ensureLayout() const;
    void deriveFacts();
    void onLongPress();
    void dismissNote();
    void buildContent();
    void updateQuotedThumbnail();
    bool forwardToContent(QMouseEvent* event, int kind);
    // Editing in place (message_bubble_editing.cpp).
    void syncEditing();
    double layoutEditField(double x, double y, double width);
    void placeEditField();
    // The named areas over the painted audience chips, one per chip, in the row's coordinates.
    void placeAudienceTips(const QList<std::pair<QString, QRectF>>& tips);
    void placeRewardTip(const std::optional<std::pair<QString, QRectF>>& tip);
    [[nodiscard]] QCoro::Task<void> storeEdit(QString messageId, QString text);

    std::shared_ptr<const MessageBubbleContext> _ctx;
    MessageBubbleInputs _in;
    int _bindings = 0;
    std::optional<double> _layoutWidth;
    SendingClock _clock;
    std::unique_ptr<Layout> _layout;
    std::unique_ptr<MessageContentView> _content;
    std::shared_ptr<MessageMetaPart> _trailing;
    QRectF _contentRect;
    std::function<void()> _hidePreview;
    bool _expanded = false;
    // The user's open or folded choice for the reply's checklist, and whether it ran then.
    std::optional<bool> _checklistOpen;
    bool _checklistChosenLive = false;
    bool _contentPress = false;
    std::optional<SwipeToReply> _swipe;
    QPointer<QWidget> _avatar;
    QList<QPointer<QWidget>> _audienceTips;
    QPointer<QWidget> _rewardTip;
    QPointer<ReplyThumbnail> _thumb;
    QString _thumbKey;
    QString _avatarKey;
    TimerHandle _longPress;
    QPoint _pressPos;
    QPoint _pressGlobal;
    double _lastDragX = 0;
    bool _pressed = false;
    bool _longPressed = false;
    bool _hovered = false;
    bool _rowMenuOpen = false;
    bool _own = false;
    bool _mentionsViewer = false;
    bool _drawsNothing = false;
    RowMargins _margins;
    QRectF _body;
    int _laidOutWidth = -1;
    // Heights measured at other widths since the row last changed: measuring
    // back and forth between widths lays nothing out again.
    mutable QHash<int, int> _heightAtWidth;
    mutable double _heightsWindowWidth = -1;

    // Media flags of the bound message (video shape, analysis refusal, upload pause and retry).
    std::shared_ptr<BubbleMediaActions> _media;
    void rebuildContentSoon();
    MessageEditField* _editField = nullptr;
    QString _editingId;
    bool _editSaving = false;

    // Reaction chips (message_bubble_reactions.cpp): created only for rows with reactions.
    void syncReactionChips();
    double measureReactionChips(double width);
    void placeReactionChips(double boxHeight);
    MessageReactionChips* _chips = nullptr;

    // Hover overlays (message_bubble_hover.cpp).
    void syncHoverOverlays(bool rebuild = false);
    void placeHoverOverlays();
    void dropHoverOverlays();
    // Where the bar stands: the viewport of the transcript the row scrolls in
    // (one bar per transcript), else the row itself.
    QWidget* hoverBarHost() const;
    // The row is left for good unless the pointer went onto its bar.
    void pointerLeftRowOrBar(bool fromBar);
    bool watchesForHoverBar(QObject* watched, QEvent* event);
    void watchHoverBarHost(QWidget* host);
    void unwatchHoverBarHost();
    QPointer<QWidget> _hoverTime;
    QPointer<MessageHoverBar> _hoverBar;
    // The row's ancestors up to the bar's host, whose moves move the bar.
    QList<QPointer<QWidget>> _hoverWatched;

    // The inline reaction bar (message_bubble_reactions.cpp).
    bool showsInlineReactionBar() const;
    void syncInlineReactionBar();
    double measureInlineReactionBar(double width);
    void placeInlineReactionBar(double boxHeight);
    QPointer<InlineReactionBar> _inlineBar;

    // The "More" button over a single picture (message_bubble_hover.cpp).
    // The options sheet it opens stands where a long press or right click last was.
    void syncImageMoreButton(std::optional<QPointF> pointer);
    QPointer<QWidget> _imageMore;
    QPoint _optionsAnchor;
};

} // namespace tolvik
