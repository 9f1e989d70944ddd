// Dictation into a room's composer on the stand-in: typed words, then a finished transcript put in
// as dictated text (what recorded dictation does once the stand-in has transcribed it); the
// stand-in corrects the dictated run, "Dictation corrected" offers "Undo", and Undo puts the heard
// words back while the typed ones stay.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "dev_backend.h"
#include "providers/chat/composer/composer_voice.h"
#include "providers/chat/composer/live_dictation.h"
#include "screens/chat/composer/message_input.h"

#include <QAbstractButton>
#include <QTest>
#include <QTextEdit>

namespace {

constexpr int kJourneyDictationCapMs = 15000;

template<typename W>
W* journeyDictationShown(QWidget* root, const QString& name = {})
{
    for (W* widget : root->findChildren<W*>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyDictation(TourContext& context)
{
    const QString journey = QStringLiteral("dictation");
    QWidget* window = context.application->mainWindow();
    if (!window || !context.backend)
        co_return tourFail(context, journey, QStringLiteral("dictation"), QStringLiteral("no main window or stand-in"));
    tolvik::devbackend::Store& store = context.backend->store();
    store.setMetaJson(QStringLiteral("dictation.fixes"), tolvik::Json{{"their going to ship friday", "they're going to ship Friday"}});
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("dictation-room"));
    if (!co_await std::move(opened))
        co_return false;

    auto* field = qobject_cast<QTextEdit*>(journeyDictationShown<QWidget>(window, QStringLiteral("composerField")));
    auto* input = journeyDictationShown<tolvik::MessageInput>(window);
    if (!field || !input || !input->voice())
        co_return tourFail(context, journey, QStringLiteral("dictation-no-composer"), QStringLiteral("the room shows no composer with voice"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Plan:"));
    tolvik::LiveDictation& dictation = input->voice()->liveDictation();
    if (!dictation.dictateText(QStringLiteral("their going to ship friday")))
        co_return tourFail(context, journey, QStringLiteral("dictation-refused"), QStringLiteral("a dictation was already open"));
    if (field->toPlainText() != QStringLiteral("Plan: their going to ship friday"))
        co_return tourFail(context, journey, QStringLiteral("dictation-not-written"),
                           QStringLiteral("the field shows \"") + field->toPlainText() + QStringLiteral("\""));

    auto corrected = tourCaptureWhen(
        context, journey, QStringLiteral("dictation-corrected"),
        [field, window] {
            return field->toPlainText() == QStringLiteral("Plan: they're going to ship Friday")
                   && journeyDictationShown<QAbstractButton>(window, QStringLiteral("snackBarAction"));
        },
        QStringLiteral("the stand-in's correction or its Undo did not show"));
    if (!co_await std::move(corrected))
        co_return false;
    auto* undo = journeyDictationShown<QAbstractButton>(window, QStringLiteral("snackBarAction"));
    if (!undo || undo->text() != QStringLiteral("Undo"))
        co_return tourFail(context, journey, QStringLiteral("dictation-no-undo"), QStringLiteral("the notice offers no Undo"));
    undo->click();
    auto undone = tourCaptureWhen(
        context, journey, QStringLiteral("dictation-undone"),
        [field] { return field->toPlainText() == QStringLiteral("Plan: their going to ship friday"); },
        QStringLiteral("Undo did not put the heard words back"));
    if (!co_await std::move(undone))
        co_return false;
    tourPrint(QStringLiteral("   dictated, corrected by the stand-in and undone"));
    co_return true;
}
