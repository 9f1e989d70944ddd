#pragma once

#include "providers/state/computed.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class StateContainer;
class ThreadCrumbText;
struct ChatRoom;

// The names of the crumbs of a path, in the order threadCrumbSlots gives
// them ("…" for the gap): a thread by its held title, the viewer's assistant
// room by the assistant's name, any other room by its display name for the viewer.
QStringList threadCrumbNames(Watch& reader, const QList<ChatRoom>& rooms);

// The path of rooms above a thread, each name followed by "/", in a muted
// ink; more than five rooms show the first, "…" and the last. With `onTap`
// every named crumb is a button that opens its room (44 points high on narrow
// windows); without, the crumbs only tell the way. No rooms draw nothing.
class ThreadCrumbs : public QWidget
{
    Q_OBJECT

public:
    ThreadCrumbs(StateContainer& state, QList<ChatRoom> rooms, std::function<void(const ChatRoom&)> onTap = {},
                 QWidget* parent = nullptr);
    ~ThreadCrumbs() override;

    // What the path reads, crumbs and slashes in order ("Launch", "/", ...).
    QStringList parts() const;
    // The tappable crumbs, in order; empty without an action.
    QList<QWidget*> crumbButtons() const { return _buttons; }

private:
    void showNames(const QStringList& names);

    std::unique_ptr<ComputedNotifier<QStringList>> _names;
    QList<ThreadCrumbText*> _texts;
    QList<QWidget*> _buttons;
};

} // namespace tolvik
