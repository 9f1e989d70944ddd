#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class AppButton;

struct ConfirmAdaptiveOptions
{
    // The confirm button in the error colour.
    bool destructive = false;
    // Work done before the panel closes; the panel is busy meanwhile.
    std::function<QCoro::Task<void>()> run;
};

// Asks a question in an adaptive panel. True only when the user confirmed and
// `run` (if any) finished; false when cancelled or dismissed, and false when
// `run` threw, after its message was shown in the window's snack bar.
[[nodiscard]] QCoro::Task<bool> confirmAdaptive(QWidget* context, QString title, QString message, QString confirmLabel,
                                                ConfirmAdaptiveOptions options = {});

struct QuietConfirmActions
{
    AppButton* cancel = nullptr;
    AppButton* confirm = nullptr;
};

// The two quiet text buttons of a confirmation: "Cancel" and the confirm
// label (error colour when destructive). While busy both are disabled and the
// confirm button shows a spinner instead of its label. The caller connects
// each button's tapped().
QuietConfirmActions buildQuietConfirmActions(bool busy, const QString& confirmLabel, bool destructive);
// Turns existing quiet actions busy.
void setQuietConfirmBusy(const QuietConfirmActions& actions, bool busy);

} // namespace tolvik
