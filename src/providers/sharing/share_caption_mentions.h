#pragma once

#include "models/mentions/mention_picker_rows.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tolvik {

class MessageMention;
struct ChatParticipant;
struct SearchResult;

// One person inserted into a caption: the caption holds "@" + name over [start, end).
struct ShareCaptionPick
{
    QString userId;
    QString name;
    qsizetype start = 0;
    qsizetype end = 0; // start + 1 + name length

    bool operator==(const ShareCaptionPick&) const = default;
};

// The caption of a share: its text and selection, the people mentioned in it,
// and the message text it sends. The caption field follows valueChanged and
// reports the user's edits through setValue.
class ShareCaptionMentions : public QObject
{
    Q_OBJECT

public:
    explicit ShareCaptionMentions(QObject* parent = nullptr);

    const QString& text() const { return _text; }
    qsizetype selectionStart() const { return _selectionStart; }
    qsizetype selectionEnd() const { return _selectionEnd; }
    const QList<ShareCaptionPick>& picks() const { return _picks; }

    // An edit or a cursor move by the user; picks follow the text.
    void setValue(const QString& text, qsizetype selectionStart, qsizetype selectionEnd);
    void setValue(const QString& text) { setValue(text, text.size(), text.size()); }
    void setCursor(qsizetype cursor) { setValue(_text, cursor, cursor); }

    // The query typed after "@" at the cursor ("" for a lone "@"), or none;
    // none while the cursor stands on an inserted mention. Over a space it goes on while one of
    // the names the open picker shows still holds it (mentionPickerQueryAt).
    std::optional<QString> query() const;
    // The names the picker shows now; none once it closes.
    void setShownNames(const QStringList& names);
    // Replaces the query being typed by "@name " and keeps the pick.
    void insert(const QString& userId, const QString& name);
    // The chats changed: every mention turns back into its plain name.
    void clearForChangedTargets();
    // The message text with mention tokens and the spans of those tokens.
    std::pair<QString, QList<MessageMention>> serialize() const;

    static bool stillNames(const QString& text, const ShareCaptionPick& pick);

Q_SIGNALS:
    void valueChanged();

private:
    void apply(const QString& text, qsizetype cursor);
    void reconcile();

    QString _text;
    qsizetype _selectionStart = 0;
    qsizetype _selectionEnd = 0;
    QString _lastText;
    QList<ShareCaptionPick> _picks;
    QList<MentionRow> _shown;
};

// A person the caption picker offers; `added` counts the chosen chats the
// person is not a member of yet (0 for a member).
struct ShareMentionCandidate
{
    int added = 0;
    QString id;
    QString name;

    bool operator==(const ShareMentionCandidate&) const = default;
};

// Rosters by room id. Both return none when a chosen chat has no roster.
using ShareMentionRosters = QMap<QString, QList<ChatParticipant>>;
// For a lone "@": the first chat's people, in roster order, who are in every
// chosen chat; agents and the signed-in user left out.
std::optional<QList<ShareMentionCandidate>> shareRosterMentionCandidates(const QStringList& sortedTargets,
                                                                         const ShareMentionRosters& rosters,
                                                                         const std::optional<QString>& currentUserId);
// For a typed query: the people search of each chosen chat (same order as
// the chats), merged. Several chats, or a thread, offer members only; one
// ordinary chat also offers others, to be added when the share is sent.
std::optional<QList<ShareMentionCandidate>>
mergeShareMentionSearches(const QStringList& sortedTargets, const QList<QList<SearchResult>>& searches,
                          const ShareMentionRosters& rosters, const std::optional<QString>& currentUserId,
                          bool isThreadTarget);

} // namespace tolvik
