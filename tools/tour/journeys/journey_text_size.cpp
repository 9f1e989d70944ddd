// The text size as a person changes it: in Settings the Text size slider goes to "Largest" by the
// keyboard (End); at once the settings texts are larger, and in Chats the list's room titles and
// the open room's messages too, with no restart; in Calendar the week grid's day headers and every
// field's placeholder grow as well. The slider goes back to where it was after.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "screens/settings/customize_section.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/calendar/calendar_time_grid.h"
#include "widgets/chat_list/chat_list_row.h"

#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace {

const QString kJourneyTextSize = QStringLiteral("text-size");

struct TextSizeLooks
{
    QHash<QString, int> settings; // a shown label's text: its pixel size
    int chatTitle = 0;            // the largest room title of the list
    QHash<QString, int> messages; // a shown message's text: its height at its width
    double calendarHeaders = 0;   // the week grid's day headers: their weekday and number widths
    QHash<QString, int> fields;   // a shown field's placeholder: its pixel size
};

// Customize on show with its Text size built (the section builds itself anew as its holders change).
tolvik::CustomizeSection* textSizeSection(QWidget* window)
{
    // The section has no meta-object of its own: found by its C++ type.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* section = dynamic_cast<tolvik::CustomizeSection*>(widget);
            section && section->isVisible() && section->textSizeSlider() && section->textSizeValue())
            return section;
    return nullptr;
}

QHash<QString, int> textSizeSettingsLabels(QWidget* section)
{
    QHash<QString, int> sizes;
    for (QLabel* label : section->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().trimmed().isEmpty())
            sizes.insert(label->text(), QFontInfo(label->font()).pixelSize());
    return sizes;
}

void textSizeChats(QWidget* window, TextSizeLooks& looks)
{
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<tolvik::ChatListRow*>(widget); row && row->isVisible())
            looks.chatTitle = std::max(looks.chatTitle, QFontInfo(row->titleFont()).pixelSize());
    for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window))
        if (bubble->width() > 0 && !bubble->accessibleName().isEmpty())
            looks.messages.insert(bubble->accessibleName(), bubble->heightForWidth(bubble->width()));
}

// Every shown field with a placeholder (search boxes, the assistant bar, composers).
void textSizeFields(QWidget* window, QHash<QString, int>& fields)
{
    const auto note = [&fields](QWidget* field, const QString& placeholder) {
        if (field->isVisible() && !placeholder.trimmed().isEmpty())
            fields.insert(placeholder, QFontInfo(field->font()).pixelSize());
    };
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        note(field, field->placeholderText());
    for (QTextEdit* field : window->findChildren<QTextEdit*>())
        note(field, field->placeholderText());
    for (QPlainTextEdit* field : window->findChildren<QPlainTextEdit*>())
        note(field, field->placeholderText());
}

void textSizeCalendar(QWidget* window, TextSizeLooks& looks)
{
    for (auto* grid : window->findChildren<tolvik::CalendarTimeGrid*>())
        if (grid->isVisible())
            for (const tolvik::CalendarTimeGrid::HeaderCell& cell : grid->headerCells())
                looks.calendarHeaders += cell.weekdayBox.width() + cell.numberBox.width();
    textSizeFields(window, looks.fields);
}

QCoro::Task<bool> textSizeOpenCalendar(TourContext& context, QPointer<QWidget> window, TextSizeLooks& looks)
{
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root || !window)
        co_return false;
    tourPrint(QStringLiteral("   opened /calendar ") + tourOpen(*root, QStringLiteral("/calendar")));
    auto shown = tourWaitUntil(
        [window] {
            if (!window)
                return false;
            for (auto* grid : window->findChildren<tolvik::CalendarTimeGrid*>())
                if (grid->isVisible() && !grid->headerCells().isEmpty())
                    return true;
            return false;
        },
        10000);
    if (!co_await std::move(shown) || !window)
        co_return tourFail(context, kJourneyTextSize, QStringLiteral("text-size-calendar"),
                           QStringLiteral("the week grid did not show"));
    co_await tourSettle(context);
    if (!window)
        co_return false;
    textSizeCalendar(window, looks);
    co_return true;
}

// How many of `before`'s entries that `after` also has grew; the count of those compared.
std::pair<int, int> textSizeGrown(const QHash<QString, int>& before, const QHash<QString, int>& after)
{
    int grown = 0;
    int compared = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend())
            continue;
        ++compared;
        if (*now > it.value())
            ++grown;
    }
    return {grown, compared};
}

} // namespace

QCoro::Task<bool> journeyTextSize(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    if (!tourRootView(context) || !window)
        co_return tourFail(context, kJourneyTextSize, QStringLiteral("text-size"), QStringLiteral("no window"));

    TextSizeLooks before;
    co_await tourTranscript(context, QStringLiteral("Launch"), QStringLiteral("text-size-room"));
    if (context.failed || !window)
        co_return false;
    textSizeChats(window, before);

    if (!co_await textSizeOpenCalendar(context, window, before))
        co_return false;

    tolvik::TolvikApp* root = tourRootView(context);
    tourPrint(QStringLiteral("   opened /settings ") + tourOpen(*root, QStringLiteral("/settings")));
    auto shown = tourWaitUntil([window] { return window && textSizeSection(window); }, 10000);
    if (!co_await std::move(shown))
        co_return tourFail(context, kJourneyTextSize, QStringLiteral("text-size-settings"),
                           QStringLiteral("Customize did not show"));
    QPointer<tolvik::CustomizeSection> section(textSizeSection(window));
    before.settings = textSizeSettingsLabels(section);
    QSlider* slider = section->textSizeSlider();
    const int was = slider->value();

    // As a person does: the slider takes the keyboard and End moves it to its last step.
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_End);
    auto largest = tourCaptureWhen(
        context, kJourneyTextSize, QStringLiteral("text-size-largest-settings"),
        [window] {
            tolvik::CustomizeSection* now = window ? textSizeSection(window) : nullptr;
            return now && now->textSizeValue()->text() == QLatin1String("Largest");
        },
        QStringLiteral("the slider did not reach Largest"));
    if (!co_await std::move(largest) || !window || !(section = textSizeSection(window)))
        co_return false;
    QStringList faults;
    const auto [settingsGrown, settingsCompared] = textSizeGrown(before.settings, textSizeSettingsLabels(section));
    // The step's own name changes; every other label grows.
    if (settingsCompared == 0 || settingsGrown < settingsCompared)
        faults << QStringLiteral("%1 of %2 settings texts grew").arg(settingsGrown).arg(settingsCompared);

    co_await tourTranscript(context, QStringLiteral("Launch"), QStringLiteral("text-size-largest-room"));
    if (!window)
        co_return false;
    TextSizeLooks after;
    textSizeChats(window, after);
    if (before.chatTitle == 0 || after.chatTitle <= before.chatTitle)
        faults << QStringLiteral("the chat list's titles stayed at %1 px (now %2)").arg(before.chatTitle).arg(after.chatTitle);
    const auto [messagesGrown, messagesCompared] = textSizeGrown(before.messages, after.messages);
    if (messagesCompared == 0 || messagesGrown < messagesCompared)
        faults << QStringLiteral("%1 of %2 messages grew").arg(messagesGrown).arg(messagesCompared);

    if (!co_await textSizeOpenCalendar(context, window, after))
        co_return false;
    if (before.calendarHeaders <= 0 || after.calendarHeaders <= before.calendarHeaders)
        faults << QStringLiteral("the week grid's day headers stayed at %1 px wide (now %2)")
                      .arg(before.calendarHeaders)
                      .arg(after.calendarHeaders);
    const auto [fieldsGrown, fieldsCompared] = textSizeGrown(before.fields, after.fields);
    if (fieldsCompared == 0 || fieldsGrown < fieldsCompared) {
        QStringList stayed;
        for (auto it = before.fields.cbegin(); it != before.fields.cend(); ++it)
            if (after.fields.contains(it.key()) && after.fields.value(it.key()) <= it.value())
                stayed << QStringLiteral("\"%1\"").arg(it.key());
        faults << QStringLiteral("%1 of %2 fields' placeholders grew (stayed: %3)")
                      .arg(fieldsGrown)
                      .arg(fieldsCompared)
                      .arg(stayed.join(QStringLiteral(", ")));
    }

    tourPrint(QStringLiteral("   at Largest: %1 of %2 settings texts, the list's titles %3 to %4 px, %5 of %6 messages larger")
                  .arg(settingsGrown)
                  .arg(settingsCompared)
                  .arg(before.chatTitle)
                  .arg(after.chatTitle)
                  .arg(messagesGrown)
                  .arg(messagesCompared));
    tourPrint(QStringLiteral("   in Calendar: day headers %1 to %2 px wide, %3 of %4 placeholders larger")
                  .arg(before.calendarHeaders)
                  .arg(after.calendarHeaders)
                  .arg(fieldsGrown)
                  .arg(fieldsCompared));

    // Back to the step it had.
    root = tourRootView(context);
    if (root)
        tourOpen(*root, QStringLiteral("/settings"));
    auto again = tourWaitUntil([window] { return window && textSizeSection(window); }, 10000);
    if (co_await std::move(again) && window)
        if (tolvik::CustomizeSection* shownAgain = textSizeSection(window))
            shownAgain->textSizeSlider()->setValue(was);

    for (const QString& fault : faults)
        tourPrintError(QStringLiteral("   text-size: ") + fault);
    if (!faults.isEmpty())
        context.failed = true;
    co_return faults.isEmpty();
}
