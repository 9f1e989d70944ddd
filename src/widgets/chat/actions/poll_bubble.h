#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/poll.h"
#include "utils/async/alive_token.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class MessageContentView;
struct MessageContentInput;
class PollStore;

// The first three voters of an option as overlapping 20-point avatars, each
// 12 right of the previous, looked up among the room's participants.
class PollVoterStack : public QWidget
{
public:
    static constexpr int kDiameter = 20;
    static constexpr int kStep = 12;
    static constexpr int kShown = 3;

    PollVoterStack(const QStringList& voterIds, const QList<ChatParticipant>& participants, QWidget* parent = nullptr);

    int avatarCount() const { return _count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _count = 0;
};

// One option of a poll: choice mark, text, voters and count over a 6-point
// bar of `fraction`. Taps reach tapped() only while enabled.
class PollOptionRow : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        PollOption option;
        bool selected = false;
        bool multiple = false;
        double fraction = 0;
        QList<ChatParticipant> participants;
        bool enabled = true;
        std::optional<QColor> color;
    };

    explicit PollOptionRow(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return _in; }
    // The filled share of the bar, 0..1.
    double barFraction() const;
    PollVoterStack* voterStack() const { return _stack; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF textRect(int width) const;
    int countWidth() const;

    Inputs _in;
    PollVoterStack* _stack = nullptr;
    bool _hover = false;
    bool _pressed = false;
};

// What a poll bubble reaches outside itself.
struct PollBubbleEnv
{
    // The account's polls: required unless the state is fixed (without it the poll reads unavailable).
    std::shared_ptr<PollStore> service;
    std::function<std::optional<QString>()> signedInUserId;
    QList<ChatParticipant> participants;
    // The own bubble's text colour; none for others' messages.
    std::optional<QColor> color;
    // Absent: the window's snack bar.
    std::function<void(const QString& text)> showSnackBar;
    // Absent: openPollVotes over this bubble's window.
    std::function<void(const QString& pollId)> openVotes;
    // Screenshots: a fixed state, and the backend is never asked.
    std::optional<Poll> fixedPoll;
    bool fixedUnavailable = false;
};

// A poll message in its row: the poll from the message's metadata, then the
// backend's; votes counted at once and put back when refused; "Poll
// unavailable" once a poll unknown to the backend stayed unknown through
// four retries.
class PollBubble : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 300;

    PollBubble(ChatMessage message, PollBubbleEnv env, QWidget* parent = nullptr);
    ~PollBubble() override;

    const std::optional<Poll>& poll() const { return _poll; }
    bool isUnavailable() const { return _unavailable; }
    int retryCount() const { return _retryCount; }
    const QSet<QString>& pendingOptionIds() const { return _pending; }
    // The shown poll's id, else the metadata's "poll_id" text.
    std::optional<QString> pollId() const;

    // A tap on an option: casts a vote, or takes a cast one back.
    void tapOption(const QString& optionId);
    // Asks the backend for the poll again.
    void refresh();
    void openVotes();

    QList<PollOptionRow*> optionRows() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // What the bubble shows changed; its height may have too.
    void contentChanged();

private:
    friend struct PollBubbleOps;
    void rebuild();

    ChatMessage _message;
    PollBubbleEnv _env;
    std::optional<Poll> _poll;
    bool _unavailable = false;
    int _retryCount = 0;
    QSet<QString> _pending;
    // Bumped by every tap and every vote answer: a read begun before either is stale.
    quint64 _voteChanges = 0;
    QVBoxLayout* _column;
    QMetaObject::Connection _changes;
    AliveToken _alive;
};

// Pushes the votes page of a poll: onto the nearest page stack of `context`,
// else as a sheet over its window.
void openPollVotes(QWidget* context, const QString& pollId, std::shared_ptr<PollStore> polls);

// The content part of a poll message row.
std::unique_ptr<MessageContentView> buildPollContent(const MessageContentInput& input);

} // namespace tolvik
