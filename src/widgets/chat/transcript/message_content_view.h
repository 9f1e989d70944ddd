#pragma once

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/message_row_rules.h"
#include "models/chat/agents/wizard_plan.h"
#include "widgets/chat/agents/thread_room_watch.h"
#include "widgets/chat_media/chat_media_services.h"
#include "widgets/chat/transcript/message_content_host.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QWidget;

namespace tolvik {

// What a content part says about one pointer event.
struct ContentPointerResult
{
    bool handled = false;
    Qt::CursorShape cursor = Qt::ArrowCursor;
};

// One painted part of a message row (the text, a Markdown body, a card, the
// trailing time). The row owns it, lays it out at bind and whenever its width
// changes, paints it at an origin, and forwards the mouse in part-local points.
// Parts never own top-level widgets; one that needs focus offers a child
// widget that the row parents and places at the part's origin.
class MessageContentView
{
public:
    virtual ~MessageContentView();

    // Lays the part out for at most `width` points and returns its size.
    virtual QSize layout(int width) = 0;
    // The size of the last layout.
    virtual QSize size() const = 0;
    virtual void paint(QPainter& painter, QPoint origin) const = 0;

    virtual ContentPointerResult mouseMove(QPoint local);
    virtual ContentPointerResult mousePress(QPoint local, Qt::MouseButton button);
    virtual ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button);
    virtual void mouseLeave();

    // A widget that needs focus (a player, a button), or nullptr. The part
    // keeps ownership until the row parents it.
    virtual QWidget* childWidget();
    // Where the row places that widget, in part-local points.
    virtual QRect childRect() const;

    // What a screen reader reads for the part.
    virtual QString accessibleText() const = 0;
    // The text a drag selected in the part, as plain text; empty without one.
    virtual QString selectedText() const { return {}; }
    virtual void clearSelection() {}
    // Whether the part may outlive the row that let it go by a turn or two, deaf (no host):
    // it holds no widget and uses nothing that points at the row.
    virtual bool mayOutliveItsRow() const { return false; }

    // The row or widget that shows this part and hears its changes; none: nobody is told.
    void setHost(MessageContentHost* host) { _host = host; }

protected:
    // Tell the host, or the part holding this one.
    void notifySizeChanged() const;
    void requestUpdate() const;
    void notifyFailedMarkTapped() const;
    // A text part's "view more" or "show less" was tapped: the part holding it toggles.
    void notifyToggleTapped() const;
    // The host of the outermost part holding this one; none: nobody hears.
    MessageContentHost* host() const;

    // A part held by this one tells this part instead of a host.
    void adopt(MessageContentView& held) { held._holder = this; }
    // A held part's size changed; by default this part's size changed with it.
    virtual void heldPartResized() { notifySizeChanged(); }
    // A held text part's toggle was tapped; by default the part holding this one hears it.
    virtual void heldToggleTapped() { notifyToggleTapped(); }

private:
    MessageContentHost* _host = nullptr;
    MessageContentView* _holder = nullptr;
};

// What the row's content may do outside itself. Every hook is optional: an
// absent hook does nothing (its owner has not landed or the host has none).
struct MessageContentActions
{
    // The contact sheet of a person, with the message's room as chat.
    std::function<void(const QString& userId, const QString& roomId)> showContactInfo;
    // Ask for access to a task or document the viewer may not open;
    // resourceType is "task" or "document".
    std::function<void(const QString& id, const QString& resourceType)> showLockedThing;
    // Open a task or document beside the chat.
    std::function<void(const QString& taskId)> openTask;
    std::function<void(const QString& documentId)> openDocument;
    // Open the task or document behind a draft with that draft shown.
    std::function<void(const QString& draftId, const QString& entityId)> openEntityDraft;
    // Routes a link inside the app; true when it was handled.
    std::function<bool(const QString& link)> routeInApp;
    // Opens an http, https or mailto address outside; true when it opened.
    // Absent: openExternalLink.
    std::function<bool(const QString& address)> openExternal;
    // A short notice in the window's snack bar.
    std::function<void(const QString& text)> showSnackBar;
    // The card of a task or document link: beside `localRect` (part-local) on
    // hover, or in a panel after a long press; `open` opens the item.
    std::function<void(const InternalLinkTarget& target, QRect localRect, bool panel, std::function<void()> open)>
        showItemPreview;
    std::function<void()> hideItemPreview;

    // Image messages.
    // Opens the full-screen viewer over the items at `index`.
    std::function<void(const QList<ChatMessage>& items, int index)> openMediaViewer;
    // The upload of the message's picture: paused by the user, or tried again.
    std::function<void()> pauseUpload;
    std::function<void()> retryUpload;

    // Video and voice messages: the bubble's own actions over its media flags.
    // The analysis and transcription retries ask the backend again (absent: the
    // backend's call alone, the update arriving through the room's events).
    std::function<QCoro::Task<void>()> retryVideoAnalysis;
    std::function<QCoro::Task<void>()> retryTranscription;
    // File messages.
    // Opens the message's file in Documents, saving it there first when no
    // document names it; `download` also saves it to the device.
    std::function<void(const ChatMessage& message, bool isOwn, bool download)> openFileInDocuments;
    // The save control of another user's file in `ink`; it hides itself
    // while the file is in Documents. Absent: no save control.
    std::function<QWidget*(const ChatMessage& message, const QColor& ink)> fileSaveControl;

    // Agent replies, wizard messages and the cards other features draw.
    // Stops or retries an agent run; absent: neither is offered.
    std::function<QCoro::Task<bool>(const QString& runId)> stopAgentRun;
    std::function<QCoro::Task<void>(const QString& runId)> retryAgentTurn;
    // The room's cached messages in order (a failed reply offers Retry until
    // its agent answers again); absent: none.
    std::function<QList<ChatMessage>(const QString& roomId)> roomMessages;
    // Agent replies: the add-to-document sheet for editor nodes (a chart, an image).
    std::function<void(QWidget* context, const Json& nodes, const QString& label)> addToDocument;
    // Delegation lines: how the room of a sub-agent's thread is followed, and its opener.
    ThreadRoomWatch watchThreadRoom;
    std::function<void(const ChatRoom& room)> openThread;
    // The approval ids the viewer decided on a message, and a decision chip's press.
    std::function<QStringList(const QString& messageId)> decidedApprovalIds;
    std::function<void(const ChatMessage& message, const ChatMessageAction& action)> decideAction;
    // The row under an agent message with action buttons (decision card, undo
    // links, open chips); nullptr or absent: none.
    std::function<QWidget*(const ChatMessage& message)> actionChipRow;
    // A chosen wizard option, sent as the user's text reply into the open room.
    std::function<void(const QString& text)> sendReply;
    // Creates one task of an accepted plan; throws what the task store refuses.
    PlanTaskCreator createTask;
    // The cards of a message that other features draw (each checks its own
    // feature switch); nullptr when the message has none.
    std::function<QWidget*(const ChatMessage& message)> releaseCard;
    std::function<QWidget*(const ChatMessage& message)> releaseReviewCard;
    std::function<QWidget*(const ChatMessage& message)> meetingProposalCard;
    // A poll message's bubble; a review run's progress (by its agent task id);
    // the fields of a question an approval preview asked, with the answers given.
    std::function<QWidget*(const ChatMessage& message)> pollCard;
    std::function<QWidget*(const ChatMessage& message, const QString& agentTaskId)> prReviewCard;
    std::function<QWidget*(const Json& arguments, const std::optional<Json>& answers)> questionCard;
};

// The bubble's state the content reads.
struct MessageContentState
{
    // Long text and Markdown start collapsed; one flag serves both.
    bool expanded = false;
    // The row is the target of the latest jump to a message.
    bool isHighlighted = false;
    // Media upload: a retry in flight, paused by the user, device online.
    bool retryingUpload = false;
    bool uploadPaused = false;
    bool online = true;
    // Video messages: the ratio the preview last reported; the backend refused
    // a further analysis retry.
    std::optional<double> videoAspectRatio;
    bool analysisRetriesRefused = false;
    // The text colour of own bubbles, when the frame has one.
    std::optional<QColor> ownTextColor;
    // Agent replies: the user's choice to open or fold the checklist, and
    // whether the reply was live when it was made.
    std::optional<bool> checklistOpen;
    bool checklistChosenLive = false;
};

// Who the text may name: the room's people, the viewer and the viewer's assistant.
struct MessageContentPeople
{
    QList<ChatParticipant> participants;
    // The viewer's display name; "Me" when the viewer has none.
    QString currentUserName = QStringLiteral("Me");
    std::optional<QString> viewerUserId;
    std::optional<QString> ownAssistantId;
    std::optional<QString> ownAssistantName;
};

class AudioMessagePlaybacks;
class InternalLinkPreviews;
class MessageTextLayouts;

// Everything the content of one message is built from.
struct MessageContentInput
{
    MessageContentInput(ChatMessage message, AppTokens tokens)
        : message(std::move(message)), tokens(std::move(tokens))
    {
    }

    ChatMessage message;
    bool isOwn = false;
    AppTokens tokens;
    // The window's width; text sizes follow it (compact below 768).
    int viewportWidth = 1280;
    // The time (and ticks) that text contents end with; may be null.
    std::shared_ptr<MessageContentView> trailingTimestamp;
    MessageContentState state;
    MessageContentPeople people;
    MessageContentActions actions;
    // Previews and locks of in-app links; nullptr: none (links stay plain links).
    InternalLinkPreviews* previews = nullptr;
    // The transcript's laid-out texts; none: the text lays itself out.
    std::shared_ptr<MessageTextLayouts> textLayouts;
    // The account's media services (required by the media, link card and poll contents).
    ChatMediaServices media;
    // The transcript's voice message playbacks; none: each player is its own.
    std::shared_ptr<AudioMessagePlaybacks> audioPlaybacks;
    // Who shows the content: the widgets it is built of tell it what the row keeps (the
    // checklist's choice). It outlives the content.
    MessageContentHost* host = nullptr;

    // Image messages: the album this row heads (none or one: no album), and
    // the delivery mark drawn with the time on the picture or after its caption.
    QList<ChatMessage> albumMessages;
    StatusMark statusMark = StatusMark::none;
};

// The one view that fills the content region of a message row. A `previous`
// content that can show the message in place is taken and returned (a recycled
// row keeps its widgets); otherwise it is left to the caller.
std::unique_ptr<MessageContentView> buildMessageContent(const MessageContentInput& input,
                                                        std::unique_ptr<MessageContentView>* previous = nullptr);

// A piece of an agent reply's prose drawn as the reply's Markdown body is (collapsing when long),
// for where the prose is cut around the reply's steps.
std::unique_ptr<MessageContentView> buildAgentProseContent(const MessageContentInput& input, const QString& prose);

} // namespace tolvik
