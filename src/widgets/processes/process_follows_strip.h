#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// A piece of work that can follow processes: a room, with the items inside
// it that follow along (none for a whole room).
struct ProcessWork
{
    QString roomId;
    QStringList itemIds;

    bool operator==(const ProcessWork&) const = default;
};

// The processes `work` follows, labelled "Follows", shown only while the
// "processes" feature is on. The processes client is not part of this build
// yet, so no work is known to follow any process and there is nothing to
// show: the answer is none, and hosts leave their processes section out.
inline QWidget* buildProcessFollowsStrip(StateContainer& state, const ProcessWork& work,
                                         const std::optional<QString>& teamId, bool mayEdit, QWidget* parent)
{
    (void)state;
    (void)work;
    (void)teamId;
    (void)mayEdit;
    (void)parent;
    return nullptr;
}

} // namespace tolvik
