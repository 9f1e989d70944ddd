// A reward while typing: with General open and a half-written message in the composer, the
// stand-in grants a message reward; its card shows over the room while the composer keeps its
// focus and text, and "Got it", pressed with the mouse, closes it.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "api_context.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/wallet/reward_celebration_host.h"
#include "widgets/wallet/reward_celebration_card.h"

#include <QTest>
#include <QTextEdit>
#include <QUuid>

namespace {

constexpr int kJourneyRewardsCapMs = 10000;

tolvik::RewardCelebrationPopup* journeyRewardsPopup(QWidget* window)
{
    for (auto* popup : window->findChildren<tolvik::RewardCelebrationPopup*>())
        if (popup->isVisible() && !popup->isClosed())
            return popup;
    return nullptr;
}

QTextEdit* journeyRewardsComposer(QWidget* window)
{
    for (auto* field : window->findChildren<QTextEdit*>(QStringLiteral("composerField")))
        if (field->isVisible())
            return field;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyRewards(TourContext& context)
{
    const QString journey = QStringLiteral("rewards");
    QWidget* window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !context.backend || !state)
        co_return tourFail(context, journey, QStringLiteral("rewards"), QStringLiteral("no main window or stand-in"));
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user)
        co_return tourFail(context, journey, QStringLiteral("rewards"), QStringLiteral("nobody is signed in"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("rewards-room"));
    if (!co_await std::move(opened))
        co_return false;

    QTextEdit* field = journeyRewardsComposer(window);
    if (!field)
        co_return tourFail(context, journey, QStringLiteral("rewards-no-composer"), QStringLiteral("the room shows no composer"));
    // Into the composer as a person gets there: a click, then keys.
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->rect().center());
    const QString typed = QStringLiteral("Half a thought about the launch");
    tourTypeText(field, typed);
    if (!field->hasFocus() || field->toPlainText() != typed)
        co_return tourFail(context, journey, QStringLiteral("rewards-not-typed"),
                           QStringLiteral("the composer shows \"") + field->toPlainText() + QStringLiteral("\""));

    // A fresh source each run: the queue remembers rewards it showed.
    const QString source = QUuid::createUuid().toString(QUuid::WithoutBraces);
    tolvik::devbackend::standInPushReward(
        context.backend->events(), user->id,
        tolvik::Json{{"kind", "message"}, {"source_id", source.toStdString()}, {"amounts", {{"knowledge", 5}}}});
    auto shown = tourCaptureWhen(
        context, journey, QStringLiteral("rewards-card"), [window] { return journeyRewardsPopup(window) != nullptr; },
        QStringLiteral("the reward's card did not show over the room"));
    if (!co_await std::move(shown))
        co_return false;
    tolvik::RewardCelebrationPopup* popup = journeyRewardsPopup(window);
    const QList<tolvik::RewardSegment*> segments = popup->cardView()->pill()
                                                         ? popup->cardView()->pill()->segments()
                                                         : QList<tolvik::RewardSegment*>{};
    if (segments.size() != 1 || segments[0]->text() != QStringLiteral("+5 Knowledge"))
        co_return tourFail(context, journey, QStringLiteral("rewards-wrong-card"), QStringLiteral("the card does not read \"+5 Knowledge\""));
    if (!field->hasFocus() || field->toPlainText() != typed)
        co_return tourFail(context, journey, QStringLiteral("rewards-lost-focus"),
                           QStringLiteral("the card took the composer's focus or text"));

    tolvik::RewardCountdownButton* gotIt = popup->cardView()->button();
    QTest::mouseClick(gotIt, Qt::LeftButton, {}, gotIt->rect().center());
    auto closed = tourWaitUntil([window] { return journeyRewardsPopup(window) == nullptr; }, kJourneyRewardsCapMs);
    if (!co_await std::move(closed))
        co_return tourFail(context, journey, QStringLiteral("rewards-not-closed"), QStringLiteral("\"Got it\" did not close the card"));
    if (!field->hasFocus() || field->toPlainText() != typed)
        co_return tourFail(context, journey, QStringLiteral("rewards-after-close"),
                           QStringLiteral("closing the card took the composer's focus or text"));
    tourCapture(context, QStringLiteral("rewards-closed"), QStringLiteral("the card closed, the draft stays"));

    // Leave the room as it was found: the draft goes the way a person clears it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    tourPrint(QStringLiteral("   a reward showed over the room and closed with the draft kept"));
    co_return true;
}
