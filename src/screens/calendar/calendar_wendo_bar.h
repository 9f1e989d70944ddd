#pragma once

#include "models/calendar/entry_draft.h"
#include "models/chat/rooms/chat_room.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class WendoControlPanel;

// What the bar needs of the window; tests replace it.
struct CalendarWendoCalls
{
    // The assistant's home room once known; none when there is none.
    std::function<QCoro::Task<std::optional<ChatRoom>>()> homeRoom;
    // Throws on a failed send.
    std::function<QCoro::Task<void>(ChatRoom room, QString prompt, std::function<bool()> sameAccount)> send;
    std::function<void(const ChatRoom& room)> openRoom;
    // Whether the same user is still signed in, from now on.
    std::function<std::function<bool()>()> accountCheck;
    // A 4-second snack bar in the bar's window.
    std::function<void(const QString& text)> notify;

    // The window's own: its assistant home room, the send of the assistant and its snack bars.
    static CalendarWendoCalls forWindow(StateContainer& state, QWidget* context);
};

// The assistant bar under the new-entry form: the typed request goes to Wendo with the draft,
// instead of saving it.
class CalendarWendoBar : public QWidget
{
    Q_OBJECT

public:
    CalendarWendoBar(StateContainer& state, CalendarWendoCalls calls, QWidget* parent = nullptr);
    ~CalendarWendoBar() override;

    void setDraft(const EntryDraft& draft) { _draft = draft; }
    bool isSending() const { return _sending; }
    WendoControlPanel* panel() const { return _panel; }

    // The panel's submit: refused while a send is under way.
    bool submit(const QString& text);
    // The panel's open: the assistant's home room, when there is one.
    void open();

    static constexpr const char* kSentText = "Wendo is on it. Its card is in your Wendo chat.";
    static constexpr const char* kFailedText = "Couldn't reach Wendo. Try again.";

Q_SIGNALS:
    // After a send the assistant took: the screen closes the new-entry pane.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSending(bool sending);
    [[nodiscard]] static QCoro::Task<void> send(QPointer<CalendarWendoBar> self, CalendarWendoCalls calls, QString prompt);

    CalendarWendoCalls _calls;
    EntryDraft _draft;
    bool _sending = false;
    WendoControlPanel* _panel;
};

} // namespace tolvik
