#pragma once

#include "models/meeting_capture/meeting_card.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

namespace tolvik {

// One meeting card outside the main window: a small frameless window at the top right of the
// primary screen that stays on top (the compositor's choice on Wayland). Title, body, the link,
// the picks as option menus, the buttons, the aside and a close key; it closes by itself after
// the card's time. It only tells what was clicked.
class MeetingCardWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 360;

    explicit MeetingCardWindow(QWidget* parent = nullptr);

    // Rebuilds the card's rows and restarts its own close.
    void setCard(const MeetingCard& card);
    const MeetingCard& card() const { return _card; }
    void placeOnScreen();
    bool closesByItself() const { return _autoClose.isActive(); }

Q_SIGNALS:
    // A button, the link ("link") or the aside, by id.
    void actionChosen(const QString& action);
    void optionPicked(const QString& pick, const QString& option);
    // The close key, or the card's own time ran out.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void rebuild();

    MeetingCard _card;
    QWidget* _content = nullptr;
    QTimer _autoClose;
    QPoint _dragFrom;
};

} // namespace tolvik
