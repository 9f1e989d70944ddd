#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// What the agents of a room are doing, most urgent first.
enum class AgentPhase { needsYou, working, thinking };

struct AgentActivityMember
{
    bool listening = false;
    QString name;

    bool operator==(const AgentActivityMember&) const = default;
};

struct AgentActivity
{
    QList<AgentActivityMember> agents; // not empty
    AgentPhase phase = AgentPhase::working;

    bool operator==(const AgentActivity&) const = default;
};

// The label of an agent type: a few fixed names, else the type with its first
// letter upper-cased and "_" read as blanks ("code_review" -> "Code review").
QString agentTypeLabel(const QString& agentType);

// The activity line of a room: "Ada needs you", "A and B are thinking…",
// "2 agents are working…".
QString agentActivityText(const AgentActivity& activity);

// "typing…", "Ann is typing…", "Ann and Bo are typing…", "3 people are typing…".
QString chatTypingText(const QStringList& names);

} // namespace tolvik
