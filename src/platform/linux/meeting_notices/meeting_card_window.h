#pragma once

#include "floating_window/floating_card_window.h"
#include "models/meeting_capture/meeting_card.h"

#include <QTimer>

namespace tolvik {

// One meeting card outside the main window: a small floating card at the top right of the
// primary screen. Title, body, the link,
// the picks as option menus, the buttons, the aside and a close key; it closes by itself after
// the card's time. It only tells what was clicked.
class MeetingCardWindow : public FloatingCardWindow
{
    Q_OBJECT

public:
    static constexpr int kWidth = 360;

    explicit MeetingCardWindow(QWidget* parent = nullptr);

    // Rebuilds the card's rows and restarts its own close.
    void setCard(const MeetingCard& card);
    const MeetingCard& card() const { return _card; }
    bool closesByItself() const { return _autoClose.isActive(); }

Q_SIGNALS:
    // A button, the link ("link") or the aside, by id.
    void actionChosen(const QString& action);
    void optionPicked(const QString& pick, const QString& option);
    // The close key, or the card's own time ran out.
    void dismissed();

private:
    void rebuild();

    MeetingCard _card;
    QWidget* _content = nullptr;
    QTimer _autoClose;
};

} // namespace tolvik
