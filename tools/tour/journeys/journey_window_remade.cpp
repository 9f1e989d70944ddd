// The main window re-made on a real X display (scripts/x-desktop): a document page shows its header
// (back and title) as the server draws it; then the window becomes the small meeting window
// and comes back (each a new X window, as the window manager sees a change of flags), and the next
// document page, one not opened before, shows its whole header again, read back as pixels from the
// X server, not only as widgets.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_editor/document_page_chrome.h"
#include "screens/document_editor/document_page_header.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "services/session/account_session.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "screens/sharing/share_chip.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#if TOLVIK_TOUR_HAS_XCB
#include "x_desktop_kit.h"

#include <memory>

namespace {

tolvik::DocumentEditorPane* journeyRemadePane(QWidget* window, const QString& id)
{
    if (!window)
        return nullptr;
    for (auto* pane : window->findChildren<tolvik::DocumentEditorPane*>())
        if (pane->isVisible() && pane->document().id == id && pane->isReady())
            return pane;
    return nullptr;
}

bool journeyRemadeShows(QWidget* part, QWidget* within)
{
    if (!part || !part->isVisible() || part->width() <= 0 || part->height() <= 0)
        return false;
    const QRect rect(part->mapTo(within, QPoint(0, 0)), part->size());
    return within->rect().intersects(rect);
}

// What the page's header lacks, as widgets and as the X server draws it; empty when whole.
QString journeyRemadeHeaderProblem(QWidget* window, const QString& id, const TourXDesk& desk)
{
    tolvik::DocumentEditorPane* pane = journeyRemadePane(window, id);
    if (!pane)
        return QStringLiteral("the page is not open");
    tolvik::DocumentPageHeader* header = pane->chrome().header();
    if (!header || !header->isVisible() || header->height() < 40)
        return QStringLiteral("the header row is not shown");
    tolvik::EntityEditorBar* bar = header->bar();
    QStringList missing;
    if (!bar || !journeyRemadeShows(bar, header))
        missing << QStringLiteral("bar");
    if (!bar || !journeyRemadeShows(bar->backButton(), header))
        missing << QStringLiteral("back");
    if (!bar || !journeyRemadeShows(bar->titleText(), header) || header->shownTitle().isEmpty())
        missing << QStringLiteral("title");
    if (!missing.isEmpty())
        return QStringLiteral("the header shows no ") + missing.join(QStringLiteral(", "));
    const QRect onScreen(header->mapToGlobal(QPoint(0, 0)), header->size());
    const int colours = desk.coloursIn(onScreen);
    if (colours < 3)
        return QStringLiteral("the X server shows the header as %1 colour(s) at %2,%3 %4x%5")
            .arg(colours)
            .arg(onScreen.x())
            .arg(onScreen.y())
            .arg(onScreen.width())
            .arg(onScreen.height());
    return {};
}

[[nodiscard]] QCoro::Task<bool> journeyRemadeOpen(TourContext& context, QString journey, QString id,
                                                  std::shared_ptr<TourXDesk> desk, QString capture)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, journey, capture, QStringLiteral("no main window"));
    tourPrint(QStringLiteral("   opened /documents?id=%1 ").arg(id) + tourOpen(*root, QStringLiteral("/documents?id=") + id));
    auto headerWhole = [window, id, desk] { return window && journeyRemadeHeaderProblem(window, id, *desk).isEmpty(); };
    const bool whole = co_await tourWaitUntil(std::move(headerWhole), 10000);
    const QString problem = window ? journeyRemadeHeaderProblem(window, id, *desk) : QStringLiteral("no main window");
    if (!whole)
        co_return tourFail(context, journey, capture, problem);
    tourCapture(context, capture, QString());
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyWindowRemade(TourContext& context)
{
    const QString journey = QStringLiteral("window-remade");
    auto desk = std::make_shared<TourXDesk>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !desk->ok() || desk->managerName().isEmpty())
        co_return tourFail(context, journey, journey, QStringLiteral("not on an X display with a window manager: run through scripts/x-desktop"));
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
    if (!window || !session || context.workspaceId.isEmpty())
        co_return tourFail(context, journey, journey, QStringLiteral("no main window, session or demo workspace"));
    auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activate);

    auto first = journeyRemadeOpen(context, journey, QStringLiteral("demo-doc-notes"), desk, journey + QStringLiteral("-first"));
    if (!co_await std::move(first))
        co_return false;

    // The small meeting window and back, from a recorded General's header: two new X windows.
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, journey + QStringLiteral("-room"));
    if (!co_await std::move(opened))
        co_return false;
    const QSize full = window->size();
    const WId before = window->winId();
    tolvik::MeetingCaptureService& capture = tolvik::MeetingCaptureService::of(*session);
    tolvik::LiveCapture recording;
    recording.recordingId = QStringLiteral("tour-remade");
    recording.roomId = general->id;
    recording.title = QStringLiteral("Weekly sync");
    capture.setLiveCapture(recording);
    const auto press = [window](const char* name) -> bool {
        // The window the person sees now (a sign-in makes its shell anew).
        QWidget* control = window ? tourVisibleChild(window, QString::fromLatin1(name)) : nullptr;
        if (control)
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        return control != nullptr;
    };
    auto pressSmall = [press] { return press("meeting-window-small"); };
    bool pressed = co_await tourWaitUntil(std::move(pressSmall), 10000);
    bool small = false;
    if (pressed) {
        auto narrow = [window] { return window && window->width() < 768; };
        small = co_await tourWaitUntil(std::move(narrow), 10000);
    }
    pressed = false;
    if (small) {
        auto pressFull = [press] { return press("meeting-window-full-app"); };
        pressed = co_await tourWaitUntil(std::move(pressFull), 10000);
    }
    if (!pressed)
        tolvik::MeetingLiveService::of(*session).setSmallWindow(false);
    auto fullAgain = [window, full] { return window && window->size() == full && window->isVisible(); };
    const bool back = co_await tourWaitUntil(std::move(fullAgain), 10000);
    capture.setLiveCapture(std::nullopt);
    if (!small || !pressed || !back)
        co_return tourFail(context, journey, journey + QStringLiteral("-remade"),
                           QStringLiteral("the window did not go small and come back (small %1, back %2)").arg(small).arg(back));
    tourPrint(QStringLiteral("   the main window was re-made: X window %1, now %2").arg(before).arg(window->winId()));

    // The next page, never opened before, shows its whole header.
    auto next = journeyRemadeOpen(context, journey, QStringLiteral("demo-doc-meeting-notes"), desk, journey + QStringLiteral("-next"));
    if (!co_await std::move(next))
        co_return false;
    auto again = journeyRemadeOpen(context, journey, QStringLiteral("demo-doc-notes"), desk, journey + QStringLiteral("-again"));
    if (!co_await std::move(again))
        co_return false;

    // Logout from Settings' Danger Zone and in again on the same window: a page then opened
    // for the first time in the new session shows its whole header too.
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, journey, QStringLiteral("no signed-in shell"));
    tourOpen(*root, QStringLiteral("/settings"));
    for (const char* name : {"settings-nav-dangerZone", "danger-zone-logout", "confirmAccept"}) {
        auto pressNamed = [press, name] { return press(name); };
        if (!co_await tourWaitUntil(std::move(pressNamed), 10000))
            co_return tourFail(context, journey, journey + QStringLiteral("-sign-out"),
                               QStringLiteral("no %1 to press").arg(QLatin1String(name)));
    }
    auto signedOut = [window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); };
    if (!co_await tourWaitUntil(std::move(signedOut), 20000))
        co_return tourFail(context, journey, journey + QStringLiteral("-sign-out"), QStringLiteral("Logout did not reach the sign-in screen"));
    auto signIn = tourSignIn(context);
    if (!co_await std::move(signIn))
        co_return tourFail(context, journey, journey + QStringLiteral("-sign-in"), QStringLiteral("the demo user could not sign in again"));
    state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        co_return tourFail(context, journey, journey + QStringLiteral("-sign-in"), QStringLiteral("no state after signing in"));
    auto reactivate = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(reactivate);
    auto signedIn = journeyRemadeOpen(context, journey, QStringLiteral("demo-doc-meeting-transcript"), desk,
                                      journey + QStringLiteral("-signed-in"));
    co_return co_await std::move(signedIn);
}

#else

QCoro::Task<bool> journeyWindowRemade(TourContext& context)
{
    co_return tourFail(context, QStringLiteral("window-remade"), QStringLiteral("window-remade"),
                       QStringLiteral("this tour was built without xcb (libxcb1-dev), so it cannot read the X server"));
}

#endif
