#pragma once

#include "models/user/chosen_status.h"
#include "models/user/own_status_choice.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class SnackBarHost;

// What the status menu shows besides the chosen status.
struct StatusMenuFacts
{
    // The user has a call going (own activity present).
    bool inCall = false;
    // The status others see; absent: follows the chosen status.
    std::optional<UserStatus> effective;
    // "Notification settings": the caller opens the notification settings.
    std::function<void()> onNotificationSettings;
};

// "Couldn't set your status".
QString statusChangeFailedText();

// Stores the status through `choice` while `alive` lives; a failure shows
// "Couldn't set your status" for 4 s in `messenger` (taken when the choice was made).
[[nodiscard]]
QCoro::Task<void> chooseOwnStatus(OwnStatusChoice* choice, QPointer<QObject> alive, std::optional<ChosenStatus> status,
                                  QPointer<SnackBarHost> messenger);

// The rows of the own-status menu: "Your status", the "Showing as ..." line,
// the five choices, a separator and "Notification settings". `context` is the
// widget the menu belongs to (its window's snack bars tell failures).
QList<QWidget*> statusMenuRows(QWidget* context, OwnStatusChoice& choice, std::function<void()> close,
                               StatusMenuFacts facts = {});

// "Showing as <wording>", with " · in a call" while in a call and not shown as in a call.
QString statusShowingAsText(UserStatus effective, bool inCall);

// The body of the status panel: the five choices and, in a call, a note.
// Choosing closes the panel (closeRequested) and then stores the status.
class StatusPickerPanel : public QWidget
{
    Q_OBJECT

public:
    StatusPickerPanel(OwnStatusChoice& choice, bool inCall = false, QWidget* parent = nullptr);
    ~StatusPickerPanel() override;

    static QString title() { return QStringLiteral("Your status"); }
    static constexpr int kWidth = 360;

    // Picks the option at `index` of statusOptions() as a tap would.
    void choose(int index);

Q_SIGNALS:
    void closeRequested();

private:
    void rebuild();

    OwnStatusChoice* _choice;
    QPointer<QObject> _choiceAlive;
    bool _inCall;
    QList<QWidget*> _rows;
};

// Opens the status panel ("Your status", 360 wide, a sheet on narrow windows)
// over the window of `context`; completes when it closes.
[[nodiscard]]
QCoro::Task<void> showStatusPicker(QWidget* context, OwnStatusChoice& choice, bool inCall = false);

} // namespace tolvik
