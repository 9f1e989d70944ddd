#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace tolvik {

class KeyedList;
class PanelRoute;

// One person's reaction with one emoji.
struct ReactionSheetEntry
{
    QString userId;
    QString emoji;

    bool operator==(const ReactionSheetEntry&) const = default;
};

// Every (user, emoji) pair in emoji order, then list order; the viewer's own pairs first.
QList<ReactionSheetEntry> reactionSheetEntries(const MessageReactions& reactions,
                                               const std::optional<QString>& viewerId);
// "1 reaction", "2 reactions".
QString reactionSheetTitle(qsizetype count);

struct MessageReactionsSheetInputs
{
    MessageReactions reactions;
    QList<ChatParticipant> participants;
    std::optional<QString> currentUserId;
};

// Who reacted to one message with what. It filters by emoji and lets the viewer
// take back their own reactions; it works on the copy it was opened with, so a
// removal shows at once, before the server answers.
class MessageReactionsSheet : public QWidget
{
    Q_OBJECT

public:
    explicit MessageReactionsSheet(MessageReactionsSheetInputs inputs, QWidget* parent = nullptr);
    ~MessageReactionsSheet() override;

    // A panel over the window of `context`; nullptr without an overlay.
    static PanelRoute* show(QWidget* context, MessageReactionsSheetInputs inputs);

    const MessageReactions& reactions() const { return _reactions; }
    const std::optional<QString>& filter() const { return _filter; }
    // The rows shown: all entries, or the filtered emoji's.
    QList<ReactionSheetEntry> shownEntries() const;
    QString title() const;

    // Tapping a chip: none is "All".
    void selectFilter(const std::optional<QString>& emoji);
    // A tap on one of the viewer's own rows.
    void removeOwn(const QString& emoji);

    // The rows on screen are the only ones built.
    KeyedList* list() const { return _list; }
    // Rows bound so far (tests: what a change rebinds).
    int bindCount() const { return _binds; }

    QSize sizeHint() const override;
    void setPreferredHeight(int height) { _preferredHeight = height; }

Q_SIGNALS:
    // The last reaction went: the sheet should go too.
    // The viewer took back their reaction with the emoji (shown gone at once; not waited for).
    void ownReactionRemoved(const QString& emoji);
    void emptied();

private:
    class Rows;

    void rebuild(bool themeChanged = false);

    MessageReactionsSheetInputs _in;
    MessageReactions _reactions;
    std::optional<QString> _filter;
    int _preferredHeight = 0;
    QLabel* _title = nullptr;
    QHBoxLayout* _chips = nullptr;
    KeyedList* _list = nullptr;
    QList<ReactionSheetEntry> _shown;
    QHash<QString, qsizetype> _shownAt;
    int _binds = 0;
};

} // namespace tolvik
