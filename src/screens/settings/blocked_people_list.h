#pragma once

#include "models/user/blocked_person.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// The privacy page's list of blocked people, each with "Unblock"; a failed
// unblock puts the person back and says so in a snack bar.
class BlockedPeopleList : public QWidget
{
    Q_OBJECT

public:
    explicit BlockedPeopleList(StateContainer& state, QWidget* parent = nullptr);

    // The trimmed display name, or "Unknown person".
    static QString nameOf(const BlockedPerson& person);
    // "Blocked", or "Blocked " and the local "yMMMd" date.
    static QString blockedLine(const BlockedPerson& person);

    void unblock(const BlockedPerson& person);
    bool isUnblocking(const QString& userId) const { return _running.contains(userId); }

private:
    void render();

    StateContainer& _state;
    QVBoxLayout* _column;
    QSet<QString> _running;
};

} // namespace tolvik
