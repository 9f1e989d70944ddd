#include "widgets/tasks/sections/task_key_results_section.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace tolvik {
namespace {

TEST(TaskKeyResultsSection, TickingRewritesOnlyThatMarkAndCommitsOnce)
{
    TaskKeyResultsSection section(QStringLiteral("- [x] A\n- [ ] B\nnote\n- [X] C"), true);
    QStringList changed;
    QStringList commits;
    QObject::connect(&section, &TaskKeyResultsSection::changed, &section, [&](const QString& t) { changed.append(t); });
    QObject::connect(&section, &TaskKeyResultsSection::commitRequested, &section,
                     [&](const QString& t) { commits.append(t); });
    EXPECT_TRUE(section.checklistShown());
    EXPECT_EQ(section.progressText(), QStringLiteral("2/3 · 67%"));
    ASSERT_EQ(section.rows().size(), 3);

    section.toggleLine(1);
    const QString ticked = QStringLiteral("- [x] A\n- [x] B\nnote\n- [X] C");
    EXPECT_EQ(section.text(), ticked);
    EXPECT_EQ(changed.last(), ticked);
    EXPECT_EQ(commits, QStringList{ticked});
    EXPECT_EQ(section.progressText(), QStringLiteral("3/3 · 100%"));
}

TEST(TaskKeyResultsSection, EditThenDoneCommitsOnceAndReturnsToTheChecklist)
{
    TaskKeyResultsSection section(QStringLiteral("- [ ] Ship"), true);
    QStringList commits;
    QObject::connect(&section, &TaskKeyResultsSection::commitRequested, &section,
                     [&](const QString& t) { commits.append(t); });
    EXPECT_EQ(section.editToggleText(), QStringLiteral("Edit"));
    section.pressEditToggle();
    EXPECT_FALSE(section.checklistShown());
    EXPECT_EQ(section.editToggleText(), QStringLiteral("Done"));
    section.editor()->setPlainText(QStringLiteral("- [ ] Ship\n- [ ] Tell"));
    section.setText(QStringLiteral("from elsewhere")); // ignored while editing
    EXPECT_EQ(section.text(), QStringLiteral("- [ ] Ship\n- [ ] Tell"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(section.editor(), &out);
    section.pressEditToggle();
    EXPECT_EQ(commits, QStringList{QStringLiteral("- [ ] Ship\n- [ ] Tell")}) << "leaving then Done writes once";
    EXPECT_TRUE(section.checklistShown());
}

TEST(TaskKeyResultsSection, ReadOnlyAndPlainTextShowTheTextView)
{
    TaskKeyResultsSection reader(QStringLiteral("- [ ] A"), false);
    EXPECT_EQ(reader.editToggle(), nullptr);
    QStringList commits;
    QObject::connect(&reader, &TaskKeyResultsSection::commitRequested, &reader, [&](const QString& t) { commits.append(t); });
    reader.toggleLine(0);
    EXPECT_EQ(reader.text(), QStringLiteral("- [ ] A"));
    EXPECT_TRUE(commits.isEmpty());

    TaskKeyResultsSection plain(QStringLiteral("just words"), true);
    EXPECT_FALSE(plain.checklistShown());
    EXPECT_TRUE(plain.progressText().isEmpty());
}

} // namespace
} // namespace tolvik
