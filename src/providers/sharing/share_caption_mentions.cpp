#include "providers/sharing/share_caption_mentions.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/mention_tokens.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/composer/message_attachments.h"
#include "models/search/search_result.h"

#include <QSet>
#include <QStringList>

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

ShareCaptionMentions::ShareCaptionMentions(QObject* parent)
    : QObject(parent)
{
}

void ShareCaptionMentions::setValue(const QString& text, qsizetype selectionStart, qsizetype selectionEnd)
{
    if (text == _text && selectionStart == _selectionStart && selectionEnd == _selectionEnd)
        return;
    _text = text;
    _selectionStart = selectionStart;
    _selectionEnd = selectionEnd;
    reconcile();
    Q_EMIT valueChanged();
}

std::optional<QString> ShareCaptionMentions::query() const
{
    if (_selectionStart < 0 || _selectionStart != _selectionEnd)
        return std::nullopt;
    const qsizetype cursor = _selectionStart;
    for (const ShareCaptionPick& pick : _picks) {
        if (pick.start <= cursor && cursor <= pick.end)
            return std::nullopt;
    }
    return mentionPickerQueryAt(_text, cursor, _shown.isEmpty() ? nullptr : &_shown);
}

void ShareCaptionMentions::setShownNames(const QStringList& names)
{
    _shown.clear();
    for (const QString& name : names) {
        MentionRow row;
        row.label = name;
        _shown.append(row);
    }
}

void ShareCaptionMentions::insert(const QString& userId, const QString& name)
{
    if (_selectionStart < 0 || _selectionEnd < 0 || !query())
        return;
    const auto replaced = replaceMentionQuery(_text, _selectionEnd, QLatin1Char('@') + name);
    if (!replaced)
        return;
    // Picks after the insertion point shift with the edit before the new one joins.
    _text = replaced->text;
    _selectionStart = _selectionEnd = replaced->cursor;
    reconcile();
    _picks.append(ShareCaptionPick{userId, name, replaced->cursor - name.size() - 2, replaced->cursor - 1});
    std::stable_sort(_picks.begin(), _picks.end(),
                     [](const ShareCaptionPick& a, const ShareCaptionPick& b) { return a.start < b.start; });
    Q_EMIT valueChanged();
}

void ShareCaptionMentions::clearForChangedTargets()
{
    if (_picks.isEmpty())
        return;
    QString text = _text;
    for (auto it = _picks.crbegin(); it != _picks.crend(); ++it) {
        if (it->start >= 0 && it->end <= text.size() && it->start <= it->end)
            text.replace(it->start, it->end - it->start, it->name);
    }
    _picks.clear();
    apply(text, text.size());
}

std::pair<QString, QList<MessageMention>> ShareCaptionMentions::serialize() const
{
    QString out;
    QList<MessageMention> mentions;
    qsizetype read = 0;
    for (const ShareCaptionPick& pick : _picks) {
        if (pick.start < read || pick.end > _text.size()
            || QStringView(_text).mid(pick.start, pick.end - pick.start) != QString(QLatin1Char('@') + pick.name))
            continue;
        out += QStringView(_text).mid(read, pick.start - read);
        const qsizetype spanStart = out.size();
        out += buildMentionToken(QStringLiteral("user"), pick.userId, pick.name);
        mentions.append(MessageMention(pick.userId, pick.name, spanStart, out.size()));
        read = pick.end;
    }
    out += QStringView(_text).mid(read);
    return {out, mentions};
}

bool ShareCaptionMentions::stillNames(const QString& text, const ShareCaptionPick& pick)
{
    if (pick.start < 0 || pick.end > text.size() || pick.start > pick.end)
        return false;
    if (QStringView(text).mid(pick.start, pick.end - pick.start) != QString(QLatin1Char('@') + pick.name))
        return false;
    // A name followed by more of a word is another word, not this mention.
    static const QRegularExpression wordGoesOn(QStringLiteral("[\\p{L}\\p{N}_]"));
    return !wordGoesOn.match(text, pick.end, QRegularExpression::NormalMatch,
                             QRegularExpression::AnchorAtOffsetMatchOption)
                .hasMatch();
}

void ShareCaptionMentions::apply(const QString& text, qsizetype cursor)
{
    _text = text;
    _selectionStart = _selectionEnd = cursor;
    _lastText = text;
    Q_EMIT valueChanged();
}

void ShareCaptionMentions::reconcile()
{
    if (_text == _lastText)
        return;
    const QString& before = _lastText;
    const QString& after = _text;
    const qsizetype oldLength = before.size();
    const qsizetype newLength = after.size();
    qsizetype prefix = 0;
    while (prefix < oldLength && prefix < newLength && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldLength - prefix && suffix < newLength - prefix
           && before.at(oldLength - 1 - suffix) == after.at(newLength - 1 - suffix))
        ++suffix;
    const qsizetype editEnd = oldLength - suffix;
    const qsizetype shift = newLength - oldLength;

    QList<ShareCaptionPick> kept;
    for (const ShareCaptionPick& pick : std::as_const(_picks)) {
        if (pick.end <= prefix) {
            if (stillNames(after, pick))
                kept.append(pick);
        } else if (pick.start >= editEnd) {
            ShareCaptionPick moved = pick;
            moved.start += shift;
            moved.end += shift;
            if (stillNames(after, moved))
                kept.append(moved);
        }
        // Anything else touches the edited span and goes.
    }
    _picks = kept;
    _lastText = _text;
}

namespace {

std::optional<QList<QSet<QString>>> shareMentionMemberSets(const QStringList& targets,
                                                          const ShareMentionRosters& rosters)
{
    QList<QSet<QString>> sets;
    for (const QString& target : targets) {
        const auto roster = rosters.constFind(target);
        if (roster == rosters.cend())
            return std::nullopt;
        QSet<QString> members;
        for (const ChatParticipant& participant : *roster) {
            if (!isAgentActor(participant.actorKind))
                members.insert(participant.id);
        }
        sets.append(members);
    }
    return sets;
}

} // namespace

std::optional<QList<ShareMentionCandidate>> shareRosterMentionCandidates(const QStringList& sortedTargets,
                                                                         const ShareMentionRosters& rosters,
                                                                         const std::optional<QString>& currentUserId)
{
    const auto members = shareMentionMemberSets(sortedTargets, rosters);
    if (!members)
        return std::nullopt;
    QList<ShareMentionCandidate> candidates;
    if (sortedTargets.isEmpty())
        return candidates;
    for (const ChatParticipant& participant : rosters.value(sortedTargets.first())) {
        if (isAgentActor(participant.actorKind) || participant.id == currentUserId)
            continue;
        const bool common = std::all_of(members->cbegin(), members->cend(),
                                        [&](const QSet<QString>& set) { return set.contains(participant.id); });
        if (common)
            candidates.append(ShareMentionCandidate{0, participant.id, participant.name});
    }
    return candidates;
}

std::optional<QList<ShareMentionCandidate>>
mergeShareMentionSearches(const QStringList& sortedTargets, const QList<QList<SearchResult>>& searches,
                          const ShareMentionRosters& rosters, const std::optional<QString>& currentUserId,
                          bool isThreadTarget)
{
    const auto members = shareMentionMemberSets(sortedTargets, rosters);
    if (!members || searches.size() != sortedTargets.size())
        return std::nullopt;
    const bool membersOnly = sortedTargets.size() >= 2 || isThreadTarget;
    QList<ShareMentionCandidate> merged;
    for (qsizetype i = 0; i < sortedTargets.size(); ++i) {
        const QSet<QString>& roomMembers = (*members)[i];
        QMap<QString, int> yielded; // id -> added
        QList<ShareMentionCandidate> entries;
        for (const SearchResult& result : searches[i]) {
            if (!result.actor || result.actor->kind != QLatin1String("human") || result.actor->seatable != true)
                continue;
            const QString& id = result.actor->id;
            if (id == currentUserId || (membersOnly && !roomMembers.contains(id)) || yielded.contains(id))
                continue;
            const int added = roomMembers.contains(id) ? 0 : 1;
            yielded.insert(id, added);
            entries.append(ShareMentionCandidate{added, id, result.title});
        }
        if (i == 0) {
            merged = entries;
            continue;
        }
        QList<ShareMentionCandidate> kept;
        for (ShareMentionCandidate candidate : std::as_const(merged)) {
            const auto found = yielded.constFind(candidate.id);
            if (found == yielded.cend())
                continue;
            candidate.added += *found;
            kept.append(candidate);
        }
        merged = kept;
    }
    return merged;
}

} // namespace tolvik
