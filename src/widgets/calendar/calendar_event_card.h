#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class AppSpinner;
class AppSwitch;

// What the event panel's body shows for one entry.
struct CalendarEventCardInputs
{
    QString when;
    std::optional<QString> joinLink;
    bool busySwitch = false; // the entry can be kept out of the busy time
    bool shownAsBusy = true;
    bool savingBusy = false;
    bool operator==(const CalendarEventCardInputs&) const = default;
};

// The event panel's body: the when-line, "Join meeting" when there is a link, and the busy
// switch. Values in; taps leave as signals.
class CalendarEventCard : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarEventCard(QWidget* parent = nullptr);
    ~CalendarEventCard() override;

    void setInputs(const CalendarEventCardInputs& inputs);
    const CalendarEventCardInputs& inputs() const { return _inputs; }

    QString whenText() const;
    AppButton* joinButton() const { return _join; }
    AppSwitch* busySwitch() const { return _switch; }

Q_SIGNALS:
    void joinRequested(const QString& link);
    // The switch asks to show the entry as busy (true) or keep it out (false).
    void busyRequested(bool shownAsBusy);

private:
    CalendarEventCardInputs _inputs;
    QLabel* _when;
    QWidget* _joinLine;
    AppButton* _join;
    QWidget* _divider;
    QWidget* _busyLine;
    AppSpinner* _saving;
    AppSwitch* _switch;
    bool _switchBound = false;
};

} // namespace tolvik
