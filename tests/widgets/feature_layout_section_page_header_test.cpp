#include "widgets/feature_layout/section_page_header.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTextDocument>

#include <memory>

namespace tolvik {
namespace {

// What the title label shows, as plain text.
QString sectionHeaderShownText(const QLabel& label)
{
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// A goal's page on a phone-wide window: the back button and four actions leave the title little
// room. The title and its muted lead stay inside the label, the lead whole or not at all, the title
// cut with an ellipsis, never a clipped sliver (before, a cut "Company goals / " took the whole room
// and a piece of the title was drawn past it).
TEST(SectionPageHeaderTest, TheTitleAndItsLeadKeepInsideTheLabel)
{
    const QString lead = QStringLiteral("Company goals / ");
    const QString title = QStringLiteral("Grow recurring revenue");
    struct Case
    {
        int width;
        bool leadShown;
        bool titleWhole;
    };
    const Case cases[] = {{900, true, true}, {400, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget window;
        window.resize(c.width, 80);
        auto* header = new SectionPageHeader(&window);
        header->setBackLabel(QStringLiteral("Back to goals"));
        for (int i = 0; i < 4; ++i) {
            auto* action = new QWidget;
            action->setFixedSize(36, 36);
            header->addAction(action);
        }
        header->setTitle(title, lead);
        header->setGeometry(0, 0, c.width, 56);
        window.show();
        QApplication::processEvents();
        auto* label = header->findChild<QLabel*>(QStringLiteral("section-page-title"));
        ASSERT_NE(label, nullptr);
        const QString shown = sectionHeaderShownText(*label);
        EXPECT_LE(label->sizeHint().width(), label->width() + 1) << shown.toStdString() << " runs past the label";
        EXPECT_EQ(shown.startsWith(lead), c.leadShown) << shown.toStdString();
        const QString shownTitle = c.leadShown ? shown.mid(lead.size()) : shown;
        if (c.titleWhole) {
            EXPECT_EQ(shownTitle, title);
        } else {
            EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026))) << shownTitle.toStdString();
            EXPECT_TRUE(title.startsWith(shownTitle.chopped(1))) << shownTitle.toStdString();
            EXPECT_GE(shownTitle.size(), 3) << "the title keeps more than a sliver";
        }
        EXPECT_EQ(label->toolTip(), lead + title);
    }
}

} // namespace
} // namespace tolvik
