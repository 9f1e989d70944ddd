// The first-run page signed out: "/onboarding" by its address, Zimo's first lines, a username
// typed with spaces and capitals and checked at the stand-in in lower case, the passkey step's
// answer that passkeys are not available here (nothing registered), and "Login with email"
// pressed with the mouse to the sign-in page.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/onboarding/onboarding_script.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calls/session_stops.h"
#include "providers/state/state_container.h"
#include "screens/onboarding/onboarding_screen.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

constexpr int kJourneyOnboardingCapMs = 15000;

tolvik::OnboardingScreen* journeyOnboardingScreen(QWidget* window)
{
    return qobject_cast<tolvik::OnboardingScreen*>(tourVisibleChild(window, QStringLiteral("onboardingScreen")));
}

bool journeyOnboardingShows(QWidget* window, const QString& line)
{
    tolvik::OnboardingScreen* screen = window ? journeyOnboardingScreen(window) : nullptr;
    return screen && screen->shownLines().contains(line);
}

bool journeyOnboardingFail(const QString& why)
{
    tourPrintError(QStringLiteral("onboarding: ") + why);
    return false;
}

} // namespace

QCoro::Task<bool> journeyOnboarding(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    QPointer<QWidget> window = context.application->mainWindow();
    if (!state || !window)
        co_return journeyOnboardingFail(QStringLiteral("no window"));
    // Signed out as the account page's logout leaves it.
    auto stopping = tolvik::stopSessionServices(tolvik::SessionStops::forWindow(*state));
    co_await std::move(stopping);
    auto signingOut = state->read(tolvik::authProvider).signOut();
    co_await std::move(signingOut);
    if (tolvik::TolvikApp* shell = tourRootView(context))
        tourOpen(*shell, QStringLiteral("/auth"));
    auto atAuth = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); },
                                kJourneyOnboardingCapMs);
    if (!co_await std::move(atAuth))
        co_return journeyOnboardingFail(QStringLiteral("sign-out did not reach the sign-in page"));

    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return journeyOnboardingFail(QStringLiteral("no root view"));
    tourOpen(*root, QStringLiteral("/onboarding"));
    auto asked = tourWaitUntil(
        [window] { return journeyOnboardingShows(window, QStringLiteral("Choose a name for yourself.")); },
        kJourneyOnboardingCapMs);
    if (!co_await std::move(asked))
        co_return journeyOnboardingFail(QStringLiteral("Zimo did not ask for a name"));
    tolvik::OnboardingScreen* screen = journeyOnboardingScreen(window);
    if (!screen || screen->shownLines().mid(0, 2) != QStringList{QStringLiteral("Hello."), QStringLiteral("I am Zimo.")})
        co_return journeyOnboardingFail(QStringLiteral("Zimo's first lines are not \"Hello.\" and \"I am Zimo.\""));
    auto introSettle = tourSettle(context);
    tourCapture(context, QStringLiteral("onboarding-intro"), co_await std::move(introSettle));

    // A name typed key by key with a capital and spaces around it, sent with Return.
    QLineEdit* field = screen->findChild<QLineEdit*>(QStringLiteral("onboardingField"));
    if (!field || !field->isEnabled())
        co_return journeyOnboardingFail(QStringLiteral("the chat's field is not open for the name"));
    const QString typed = QStringLiteral(" Tourist%1 ").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    const QString username = typed.trimmed().toLower();
    context.backend->clearRequestLog();
    field->setFocus();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    auto answered = tourWaitUntil(
        [window] { return journeyOnboardingShows(window, QString::fromLatin1(tolvik::OnboardingScreen::kUseEmail)); },
        kJourneyOnboardingCapMs);
    if (!co_await std::move(answered))
        co_return journeyOnboardingFail(QStringLiteral("the passkey step did not answer"));
    if (!journeyOnboardingShows(window, QStringLiteral("Welcome, ") + username + QLatin1Char('.')))
        co_return journeyOnboardingFail(QStringLiteral("the name was not greeted in lower case"));
    const auto checks = context.backend->requestsTo(QStringLiteral("/api/v1/auth/username/check"), "POST");
    if (checks.size() != 1
        || tolvik::Json::parse(checks.first().body.toStdString(), nullptr, false) != tolvik::Json{{"username", username.toStdString()}})
        co_return journeyOnboardingFail(QStringLiteral("the stand-in was not asked once for the trimmed name"));
    if (!context.backend->requestsTo(QStringLiteral("/api/v1/auth/register")).isEmpty())
        co_return journeyOnboardingFail(QStringLiteral("an account was registered without a passkey"));
    auto passkeySettle = tourSettle(context);
    tourCapture(context, QStringLiteral("onboarding-no-passkeys"), co_await std::move(passkeySettle));

    QWidget* email = tourVisibleChild(screen, QStringLiteral("onboardingEmailLogin"));
    if (!email)
        co_return journeyOnboardingFail(QStringLiteral("no \"Login with email\""));
    QTest::mouseClick(email, Qt::LeftButton, {}, email->rect().center());
    auto signInPage = tourWaitUntil(
        [window] {
            return window && tourLocation() == QLatin1String("/auth") && tourVisibleChild(window, QStringLiteral("authScreen"));
        },
        kJourneyOnboardingCapMs);
    if (!co_await std::move(signInPage))
        co_return journeyOnboardingFail(QStringLiteral("\"Login with email\" did not lead to /auth"));
    auto authSettle = tourSettle(context);
    tourCapture(context, QStringLiteral("onboarding-to-sign-in"), co_await std::move(authSettle));
    co_return true;
}
