#pragma once

#include "models/user/blocked_person.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class KeyedList;
class StateContainer;

// The privacy page's list of blocked people, each with "Unblock"; a failed
// unblock puts the person back and says so in a snack bar.
class BlockedPeopleList : public QWidget
{
public:
    explicit BlockedPeopleList(StateContainer& state, QWidget* parent = nullptr);
    ~BlockedPeopleList() override;

    // The trimmed display name, or "Unknown person".
    static QString nameOf(const BlockedPerson& person);
    // "Blocked", or "Blocked " and the local "yMMMd" date.
    static QString blockedLine(const BlockedPerson& person);

    void unblock(const BlockedPerson& person);
    bool isUnblocking(const QString& userId) const { return _running.contains(userId); }
    // The people: only the rows on screen are built.
    KeyedList* list() const { return _list; }
    // Rows built so far (tests: what a change rebuilds).
    int bindCount() const { return _binds; }

private:
    class Rows;

    void render();
    QWidget* buildRow(const BlockedPerson& person, QWidget* parent);

    StateContainer& _state;
    QVBoxLayout* _column;
    QSet<QString> _running;
    KeyedList* _list = nullptr;
    // What the rows were built from.
    QList<BlockedPerson> _shown;
    QHash<QString, qsizetype> _shownAt;
    QSet<QString> _shownRunning;
    int _binds = 0;
};

} // namespace tolvik
