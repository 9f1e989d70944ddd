#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tolvik {

class CallPageState;

// The call surface of one call: draws its page state's phase (pre-join, ringing, outcome,
// waiting, in call, or plain black once ended) with the status line and duration. It keeps the
// state it is given; the overlay moves this one widget between full screen and offstage.
class CallPage final : public QWidget
{
    Q_OBJECT
public:
    explicit CallPage(CallPageState& state, QWidget* parent = nullptr);
    ~CallPage() override;

    CallPageState& state() const { return *_state; }
    // The texts drawn now, for tests and the tour.
    QString statusText() const;
    QString headlineText() const;
    QString durationText() const;

Q_SIGNALS:
    void minimizeRequested();

private:
    void redraw();
    void paintEvent(QPaintEvent* event) override;

    QPointer<CallPageState> _state;
    QLabel* _headline = nullptr;
    QLabel* _status = nullptr;
    QLabel* _duration = nullptr;
    QLabel* _people = nullptr;
    QPushButton* _start = nullptr;
    QPushButton* _minimize = nullptr;
    QPushButton* _hangUp = nullptr;
};

} // namespace tolvik
