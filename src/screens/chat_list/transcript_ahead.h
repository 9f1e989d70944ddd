#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

#include <functional>

namespace tolvik {

class ChatsSecondarySidebar;
class MessageListView;

// Lays out, while the app is quiet, the newest texts of the rooms whose rows the chat list
// shows, so that opening one of them binds rows whose texts are shaped already. One room a
// step; a pass starts when the window asks (after its first frame) and again when the list
// scrolls or either list changes width, never on a timer of its own.
class TranscriptAhead : public QObject
{
public:
    // Runs steps one at a time in the app's quiet moments; returns what runs them (gone once done).
    using QuietRunner = std::function<QObject*(QList<std::function<void()>> steps)>;

    TranscriptAhead(ChatsSecondarySidebar& rooms, MessageListView& transcript, QuietRunner runQuietly,
                    QObject* parent = nullptr);

    // The window's own, made over its chat list and transcript the first time they both stand,
    // and its pass started; none while either is missing.
    static TranscriptAhead* attach(QWidget* window, QuietRunner runQuietly);

    // Starts a pass unless one is under way (its steps read the rooms on show as they run), with
    // a step for each room on show whose texts are not laid out ahead.
    void schedule();
    // One step: the first room on show whose texts are not laid out ahead; false when none was left.
    bool step();
    bool running() const { return !_running.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ChatsSecondarySidebar> _rooms;
    QPointer<MessageListView> _transcript;
    QuietRunner _runQuietly;
    QPointer<QObject> _running;
};

} // namespace tolvik
