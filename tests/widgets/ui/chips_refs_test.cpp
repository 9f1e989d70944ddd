#include "control_test_support.h"
#include "core/goals/short_day.h"
#include "core/theme/app_tokens.h"
#include "support/fakes/fake_clock.h"
#include "utils/time/local_zone.h"
#include "widgets/people/person_avatar.h"
#include "widgets/shell/work_ref_opener.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/tasks/row/task_colors.h"
#include "widgets/work/reference_chip.h"
#include "widgets/ui/text/title_line_pill.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>
#include <QTimeZone>

namespace tolvik {
namespace {

WorkRef refOf(WorkRefKind kind, const QString& id = {}, const QString& title = {})
{
    WorkRef ref;
    ref.kind = kind;
    ref.id = id;
    ref.title = title;
    return ref;
}

// Shows the chip in a window so hover and clicks reach it.
struct ChipHost
{
    explicit ChipHost(RefChip* chip)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        chip->setParent(&window);
        window.resize(1000, 100);
        window.show();
        chip->adjustSize();
        chip->show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(WorkRef, NamesByKindWhenUntitled)
{
    struct Case
    {
        WorkRef ref;
        QString name;
    };
    WorkRef link = refOf(WorkRefKind::link);
    WorkRef linkWithUrl = link;
    linkWithUrl.url = QStringLiteral("https://example.org/a");
    WorkRef contactWithMail = refOf(WorkRefKind::contact);
    contactWithMail.email = QStringLiteral("ann@example.org");
    const Case cases[] = {
        {refOf(WorkRefKind::task, QStringLiteral("t1"), QStringLiteral("Ship it")), QStringLiteral("Ship it")},
        {refOf(WorkRefKind::task), QStringLiteral("Untitled")},
        {refOf(WorkRefKind::document), QStringLiteral("Untitled")},
        {refOf(WorkRefKind::room), QStringLiteral("Untitled")},
        {refOf(WorkRefKind::message), QStringLiteral("a message")},
        {refOf(WorkRefKind::actor), QStringLiteral("someone")},
        {refOf(WorkRefKind::contact), QStringLiteral("someone outside")},
        {contactWithMail, QStringLiteral("ann@example.org")},
        {link, QStringLiteral("a link")},
        {linkWithUrl, QStringLiteral("https://example.org/a")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ref.name(), c.name) << workRefKindWireName(c.ref.kind).toStdString();
}

TEST(WorkRef, WhichReferencesOpen)
{
    WorkRef message = refOf(WorkRefKind::message, QStringLiteral("m1"));
    EXPECT_FALSE(workRefOpens(message)); // needs its room
    message.roomId = QStringLiteral("r1");
    EXPECT_TRUE(workRefOpens(message));
    EXPECT_TRUE(workRefOpens(refOf(WorkRefKind::task, QStringLiteral("t1"))));
    EXPECT_FALSE(workRefOpens(refOf(WorkRefKind::document)));
    EXPECT_FALSE(workRefOpens(refOf(WorkRefKind::actor, QStringLiteral("u1"))));
    EXPECT_FALSE(workRefOpens(refOf(WorkRefKind::contact, QStringLiteral("c1"))));
    WorkRef link = refOf(WorkRefKind::link);
    EXPECT_FALSE(workRefOpens(link));
    link.url = QStringLiteral("https://example.org");
    EXPECT_TRUE(workRefOpens(link));
}

TEST(ShortDay, FormatsDatesAndKeepsUnreadableText)
{
    test::FakeClock clock; // 2024-05-01
    const QTimeZone previousZone = localTimeZone();
    setLocalTimeZoneForTesting(QTimeZone::utc());
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"2024-03-04", "Mar 4"},
        {"2025-12-25", "Dec 25, 2025"},
        {"2024-07-09T22:00:00Z", "Jul 9"},
        {"2024-13-01", "2024-13-01"},
        {"0000-01-01", "0000-01-01"},
        {"2024-01-00", "2024-01-00"},
        {"soon", "soon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortDay(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    setLocalTimeZoneForTesting(previousZone);
}

TEST(RefChip, TaskLeadingMarkDetailAndTooltip)
{
    test::ThemeGuard theme;
    test::FakeClock clock; // 2024
    WorkRef task = refOf(WorkRefKind::task, QStringLiteral("t1"), QStringLiteral("Write notes"));
    {
        RefChip chip(task);
        EXPECT_EQ(chip.objectName(), QStringLiteral("ref-chip-task"));
        EXPECT_NE(chip.findChild<QWidget*>(QStringLiteral("ref-chip-glyph")), nullptr);
        EXPECT_EQ(chip.findChild<QWidget*>(QStringLiteral("ref-chip-status")), nullptr);
        EXPECT_FALSE(RefChip::detail(task).has_value());
        EXPECT_EQ(chip.findChild<QWidget*>(QStringLiteral("ref-chip-detail")), nullptr);
        EXPECT_EQ(chip.toolTip(), QStringLiteral("Write notes"));
    }
    task.status = QStringLiteral("in_progress");
    task.assigneeName = QStringLiteral("Ann");
    task.dueDate = QStringLiteral("2025-02-03");
    RefChip chip(task);
    EXPECT_NE(chip.findChild<QWidget*>(QStringLiteral("ref-chip-status")), nullptr);
    EXPECT_EQ(chip.findChild<QWidget*>(QStringLiteral("ref-chip-glyph")), nullptr);
    EXPECT_EQ(RefChip::detail(task), QStringLiteral("Ann \u00B7 Feb 3, 2025"));
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Write notes \u00B7 Ann \u00B7 Feb 3, 2025"));

    // An unknown status keeps the glyph.
    task.status = QStringLiteral("someday");
    RefChip unknown(task);
    EXPECT_EQ(unknown.findChild<QWidget*>(QStringLiteral("ref-chip-status")), nullptr);
}

// The dot is drawn in the status's colour for the theme shown, from the one task colour table.
TEST(RefChip, StatusDotTakesTheTaskColourOfTheBrightnessShown)
{
    WorkRef task = refOf(WorkRefKind::task, QStringLiteral("t1"), QStringLiteral("Write notes"));
    task.status = QStringLiteral("in_progress");
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        test::ThemeGuard theme("modern", brightness);
        const QColor expected = taskStatusColor(TaskStatus::inProgress, brightness);
        EXPECT_EQ(taskStatusColor(TaskStatus::inProgress), expected);
        RefChip chip(task);
        auto* dot = chip.findChild<QWidget*>(QStringLiteral("ref-chip-status"));
        ASSERT_NE(dot, nullptr);
        const QImage image = test::grabImage(dot);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), expected.rgb());
    }
    EXPECT_NE(taskStatusColor(TaskStatus::inProgress, Brightness::Light),
              taskStatusColor(TaskStatus::inProgress, Brightness::Dark));
}

TEST(RefChip, TooltipsOfLinksAndContacts)
{
    test::ThemeGuard theme;
    WorkRef contact = refOf(WorkRefKind::contact);
    EXPECT_EQ(RefChip::tooltipFor(contact), QString());
    EXPECT_EQ(contact.name(), QStringLiteral("someone outside"));
    contact.title = QStringLiteral("Bo");
    contact.email = QStringLiteral("bo@example.org");
    EXPECT_EQ(RefChip::tooltipFor(contact), QStringLiteral("Bo \u00B7 bo@example.org"));

    WorkRef link = refOf(WorkRefKind::link, {}, QStringLiteral("Docs"));
    EXPECT_EQ(RefChip::tooltipFor(link), QStringLiteral("Docs"));
    link.url = QStringLiteral("https://example.org/docs");
    EXPECT_EQ(RefChip::tooltipFor(link), QStringLiteral("https://example.org/docs"));
    RefChip chip(link);
    EXPECT_NE(chip.findChild<QWidget*>(QStringLiteral("ref-chip-external")), nullptr);
}

TEST(RefChip, PersonChipDoesNotOpenOrHighlight)
{
    test::ThemeGuard theme;
    auto* chip = new RefChip(refOf(WorkRefKind::actor, QStringLiteral("u1"), QStringLiteral("Ada Lovelace")));
    ChipHost host(chip);
    EXPECT_FALSE(chip->opens());
    EXPECT_EQ(chip->pressable(), nullptr);
    auto* avatar = chip->findChild<PersonAvatar*>();
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->initials(), QStringLiteral("AL"));
    test::sendEnter(chip);
    test::sendEnter(chip->pill());
    EXPECT_FALSE(chip->isHighlighted());
}

TEST(RefChip, OpensThroughTheCallbackOrTheInstalledOpener)
{
    test::ThemeGuard theme;
    const WorkRef doc = refOf(WorkRefKind::document, QStringLiteral("d1"), QStringLiteral("Plan"));
    std::vector<QString> opened;
    auto* chip = new RefChip(doc, [&](const WorkRef& ref) { opened.push_back(QStringLiteral("cb:") + ref.id); });
    ChipHost host(chip);
    ASSERT_NE(chip->pressable(), nullptr);
    test::sendEnter(chip->pressable());
    EXPECT_TRUE(chip->isHighlighted());
    test::sendLeave(chip->pressable());
    EXPECT_FALSE(chip->isHighlighted());
    QTest::mouseClick(chip->pressable(), Qt::LeftButton, {}, chip->pressable()->rect().center());
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("cb:d1")}));

    setWorkRefOpener([&](QWidget*, const WorkRef& ref) { opened.push_back(QStringLiteral("shell:") + ref.id); });
    auto* plain = new RefChip(doc);
    ChipHost plainHost(plain);
    plain->pressable()->activate();
    setWorkRefOpener({});
    EXPECT_EQ(opened.back(), QStringLiteral("shell:d1"));
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(RefChipNarrow, OpeningTaskChipShrinksItsTextsToTheWidthGiven)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    WorkRef task;
    task.kind = WorkRefKind::task;
    task.id = QStringLiteral("t1");
    task.title = QStringLiteral("Write the quarterly planning notes for the whole team");
    task.assigneeName = QStringLiteral("Annabelle Longname");
    task.dueDate = QStringLiteral("2025-02-03");
    for (bool opens : {true, false}) {
        WorkRef ref = task;
        if (!opens)
            ref.id.clear();
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* chip = new RefChip(ref);
        layout->addWidget(chip);
        layout->addStretch();
        window.resize(160, 60);
        window.show();
        QApplication::processEvents();
        SCOPED_TRACE(opens ? "opens" : "plain");
        EXPECT_GT(chip->sizeHint().width(), 160);
        EXPECT_LE(chip->width(), 160);
        auto* name = chip->findChild<QWidget*>(QStringLiteral("ref-chip-name"));
        ASSERT_NE(name, nullptr);
        EXPECT_LT(name->width(), name->sizeHint().width());
        EXPECT_LE(name->mapTo(&window, QPoint(name->width(), 0)).x(), 160);
    }
}

} // namespace
} // namespace tolvik
