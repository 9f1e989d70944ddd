// Your computers: "/settings/computers" with the demo user's (empty) list, then "Connect" and
// "Generate code" in the enrolment panel, waiting for the computer; the panel is closed at the end.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/settings/computers_section.h"
#include "widgets/computers/add_computer_dialog.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

namespace {

tolvik::ComputersSection* journeyComputersSection(QWidget* window)
{
    for (tolvik::ComputersSection* section : window->findChildren<tolvik::ComputersSection*>())
        if (section->isVisible())
            return section;
    return nullptr;
}

tolvik::AddComputerDialog* journeyComputersDialog(QWidget* window)
{
    for (tolvik::AddComputerDialog* dialog : window->findChildren<tolvik::AddComputerDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyComputers(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, QStringLiteral("computers"), QStringLiteral("computers"), QStringLiteral("no main window"));
    tourPrint(QStringLiteral("   opened /settings/computers ") + tourOpen(*root, QStringLiteral("/settings/computers")));
    tourRestPointer();
    const auto ready = [window] {
        tolvik::ComputersSection* section = window ? journeyComputersSection(window) : nullptr;
        return section && section->connectButton() && section->connectButton()->interactionEnabled()
            && (!section->findChildren<QWidget*>(QStringLiteral("computersSection.empty")).isEmpty()
                || !section->cards().isEmpty());
    };
    auto listed = tourCaptureWhen(context, QStringLiteral("computers"), QStringLiteral("computers"), ready,
                                  QStringLiteral("the computers page did not show its list and Connect"));
    if (!co_await std::move(listed))
        co_return false;

    journeyComputersSection(window)->openEnrollment(std::nullopt);
    auto opened = tourCaptureWhen(context, QStringLiteral("computers"), QStringLiteral("computers-connect"),
                                  [window] { return window && journeyComputersDialog(window); },
                                  QStringLiteral("the enrolment panel did not open"));
    if (!co_await std::move(opened))
        co_return false;
    journeyComputersDialog(window)->mint();
    auto waiting = tourCaptureWhen(
        context, QStringLiteral("computers"), QStringLiteral("computers-waiting"),
        [window] {
            tolvik::AddComputerDialog* dialog = window ? journeyComputersDialog(window) : nullptr;
            return dialog && dialog->installCommand() && dialog->isFollowing();
        },
        QStringLiteral("the enrolment panel did not show an install line"));
    const bool shown = co_await std::move(waiting);
    if (tolvik::AddComputerDialog* dialog = window ? journeyComputersDialog(window) : nullptr) {
        if (tolvik::PanelRoute* route = tolvik::PanelRoute::of(dialog))
            route->dismiss();
    }
    co_return shown;
}
