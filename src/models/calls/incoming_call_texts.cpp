#include "models/calls/incoming_call_texts.h"

namespace tolvik {
namespace {

constexpr int kShownCallers = 4;

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> incomingWorkspaceSubtitle(const std::optional<QString>& teamName)
{
    if (!teamName || teamName->isEmpty())
        return std::nullopt;
    if (*teamName == u"DM")
        return QStringLiteral("Direct Message");
    return QStringLiteral("from ") + *teamName + QStringLiteral(" workspace");
}

QString incomingCardStatus(bool group, bool answering)
{
    if (answering)
        return QStringLiteral("Connecting...");
    return QStringLiteral("Incoming call") + (group ? QStringLiteral(" · Group") : QString()) + QStringLiteral("...");
}

QString ringDisplayName(const QString& callerName, const QString& title, const std::optional<QString>& label)
{
    QString line = callerName;
    if (!title.isEmpty())
        line += QStringLiteral(" • ") + title;
    if (label && !label->isEmpty())
        line = QStringLiteral("[") + *label + QStringLiteral("] ") + line;
    return line;
}

IncomingCallTexts incomingCallTexts(const IncomingCallFacts& facts)
{
    IncomingCallTexts texts;
    if (const std::optional<QString> avatar = nonEmpty(facts.callerAvatar)) {
        texts.avatarUrl = *avatar;
    } else {
        const ChatParticipant* pick = facts.participants.isEmpty() ? nullptr : &facts.participants.first();
        for (const ChatParticipant& participant : facts.participants) {
            if (participant.id == facts.callerId) {
                pick = &participant;
                break;
            }
        }
        if (pick && pick->avatar)
            texts.avatarUrl = *pick->avatar;
    }
    const std::optional<QString> title = nonEmpty(facts.callTitle);
    texts.roomTitle = title ? title : (facts.directRoom ? std::nullopt : nonEmpty(facts.roomName));
    texts.group = texts.roomTitle.has_value();
    texts.workspaceSubtitle = incomingWorkspaceSubtitle(facts.teamName);
    if (title)
        texts.groupLine = QStringLiteral("Group: ") + *title;
    for (const ChatParticipant& participant : facts.participants) {
        if (participant.id != facts.callerId && participant.id != facts.selfId)
            texts.otherCallers.append(participant);
    }
    texts.shownCallers = texts.otherCallers.mid(0, kShownCallers);
    if (!texts.otherCallers.isEmpty()) {
        texts.groupCount = QStringLiteral("Group call · %1 people").arg(texts.otherCallers.size() + 1);
        if (texts.otherCallers.size() > kShownCallers)
            texts.moreCount = QStringLiteral("+%1 more").arg(texts.otherCallers.size() - kShownCallers);
    }
    if (title)
        texts.statusLine = QStringLiteral("Incoming group ") + (facts.video ? u"video" : u"voice")
                           + QStringLiteral(" call - ") + *title;
    else
        texts.statusLine = QStringLiteral("Incoming ") + (facts.video ? u"Video" : u"Voice") + QStringLiteral(" Call...");
    texts.acceptLabel = facts.holdsActiveCall ? QStringLiteral("Hold & Answer") : QStringLiteral("Accept");
    return texts;
}

} // namespace tolvik
