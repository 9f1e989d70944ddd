#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What one incoming ring says about itself, before it is drawn.
struct IncomingCallFacts
{
    QString callerId;
    QString callerName;
    std::optional<QString> callerAvatar;
    std::optional<QString> callTitle;
    bool video = false;
    // The room's name, and whether the room is a direct one.
    std::optional<QString> roomName;
    bool directRoom = true;
    QList<ChatParticipant> participants;
    // The signed-in user, never listed among the other callers.
    QString selfId;
    std::optional<QString> teamName; // "DM" for a personal team
    // The ring offers to put this device's live call on hold.
    bool holdsActiveCall = false;
};

// The texts of the ring's card and full screen.
struct IncomingCallTexts
{
    QString avatarUrl; // empty for none
    // The card's "from" line: the call's title, else the room's name for a room that is not direct.
    std::optional<QString> roomTitle;
    bool group = false;
    std::optional<QString> workspaceSubtitle; // "Direct Message" or "from <team> workspace"
    std::optional<QString> groupLine;          // "Group: <title>"
    QList<ChatParticipant> otherCallers;       // without the caller and the user
    QList<ChatParticipant> shownCallers;       // the first four of them
    std::optional<QString> groupCount;         // "Group call · <n> people"
    std::optional<QString> moreCount;          // "+<n> more"
    QString statusLine;                        // "Incoming Voice Call..." and the like
    QString acceptLabel;                       // "Accept" or "Hold & Answer"
};

IncomingCallTexts incomingCallTexts(const IncomingCallFacts& facts);
// The card's status: "Connecting..." while answering, else "Incoming call", " · Group", "...".
QString incomingCardStatus(bool group, bool answering);
// "Direct Message" for "DM", "from <name> workspace" for another name, none for none or empty.
std::optional<QString> incomingWorkspaceSubtitle(const std::optional<QString>& teamName);
// The ring layer's one line: "[<label>] <caller> • <title>", label and title only when not empty.
QString ringDisplayName(const QString& callerName, const QString& title, const std::optional<QString>& label);

} // namespace tolvik
