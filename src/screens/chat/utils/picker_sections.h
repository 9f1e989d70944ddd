#pragma once


#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Section keys of the share pickers besides workspace team ids.
inline constexpr const char* kPersonalPickerSection = "__personal__";
inline constexpr const char* kOtherPickerSection = "__other__";

// The search rule of the share pickers: a query blank after trimming matches
// every name, else the lower-cased name must contain the trimmed, lower-cased query.
bool nameMatchesQuery(const QString& name, const QString& query);

// "__personal__" for no team or a personal team, the id for one of the user's
// workspaces, else "__other__".
QString sectionKeyForRoom(const QSet<QString>& workspaceTeamIds, const QSet<QString>& personalTeamIds,
                          const std::optional<QString>& teamId);

// Personal first, then the workspaces in their order, then "__other__"; only
// keys with content; the active one (the value "personal" meaning the
// personal section) moves to the front when present.
QStringList orderSectionKeys(const QSet<QString>& presentKeys, const QStringList& workspaceOrder,
                             const QString& activeWorkspace);

// One room's threads matched against the search text.
struct PickerThreadNesting
{
    QList<ChatRoom> threads;        // every thread offered, as given
    bool showThreads = false;
    QList<ChatRoom> visibleThreads; // in input order; empty while closed
};

// None when an active search matches neither the room's name nor any of its
// threads. A thread hit opens the room and the toggle closes it; without one
// the room is closed and the toggle opens it (then with all threads).
// `toggled`: the user flipped the room since the search text last changed.
// `titles`, when given, are the threads' list titles in order (a picker works
// them out once, not per keystroke).
std::optional<PickerThreadNesting> nestPickerThreads(const QString& roomName, const QString& query,
                                                     const QList<ChatRoom>& threads, bool toggled,
                                                     const QStringList* titles = nullptr);
// The list titles of threads, in order, for nestPickerThreads.
QStringList pickerThreadTitles(const QList<ChatRoom>& threads);

} // namespace tolvik
