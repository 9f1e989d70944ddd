#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The assistant's proposal to share tasks and documents with an audience: an
// approval preview of "type" "share_proposal". Reading it, wording it and the
// answer sent back. Pure.

// In this order; wire texts "after_call", "link", "asked", "room_open", "remembered".
enum class ShareMoment { afterCall, link, asked, roomOpen, remembered };
QString shareMomentWire(ShareMoment moment);
std::optional<ShareMoment> shareMomentFromWire(const QString& text);

struct ProposalThing
{
    QString key;
    QString resourceType; // "task" or "document"
    QString resourceId;
    QString title;
    QString label; // the line shown

    bool operator==(const ProposalThing&) const = default;
};

struct ProposalAudience
{
    QString key;
    QString label;
    std::optional<qint64> people;
    bool primary = false;
    bool generic = false;

    // The label as it reads inside a sentence: a generic one starts small.
    QString inSentence() const;

    bool operator==(const ProposalAudience&) const = default;
};

struct ShareProposal
{
    ShareMoment moment = ShareMoment::asked;
    QString text; // the sentence that proposes the share, as sent
    QList<ProposalThing> items;
    QList<ProposalThing> above; // goals, strategies, milestones, projects, parent tasks
    QList<ProposalAudience> audiences;
    std::optional<QString> pointsLabel;
    std::optional<QString> rememberLabel;
    std::optional<QString> neverLabel;
    std::optional<QString> askedBy;

    // The first audience marked primary, else the first one.
    std::optional<ProposalAudience> primaryAudience() const;

    bool operator==(const ShareProposal&) const = default;
};

// None unless a "share_proposal" with a "text" and one of the five moments.
std::optional<ShareProposal> readShareProposal(const Json* preview);
// What of the proposal's sentence the agent's message does not already say.
QString unsaid(const QString& messageText, const QString& proposalText);
// {"choice": "share", "items", "above", "audience" (only when chosen), "remember"}.
Json shareAnswer(const QStringList& aboveKeys, const std::optional<QString>& audienceKey, const QStringList& itemKeys,
                 bool remember);

} // namespace tolvik
