#include "widgets/display/clamped_text.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/display/connector_icon.h"
#include "widgets/display/source_label.h"
#include "widgets/display/volume_slider.h"
#include "widgets/display/web_link.h"

#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QUrl>

namespace tolvik {
namespace {

TEST(SourceLabelTest, ProductNamesOpenLabelsAndTooltips)
{
    EXPECT_EQ(sourceProductName(QStringLiteral("google_drive")), QStringLiteral("Google Drive"));
    EXPECT_EQ(sourceProductName(QStringLiteral("jira")), QStringLiteral("Jira"));
    EXPECT_EQ(sourceProductName(QStringLiteral("_azure__devOps_")), QStringLiteral("Azure DevOps"));
    EXPECT_EQ(sourceOpenLabel(QStringLiteral("google_drive")), QStringLiteral("Open in Google"));
    EXPECT_EQ(sourceOpenLabel(QStringLiteral("slack")), QStringLiteral("Open in Slack"));
    EXPECT_EQ(sourceOpenLabel(QStringLiteral("microsoft_teams")), QStringLiteral("Open in Microsoft Teams"));

    EXPECT_EQ(sourceHeading(QStringLiteral("slack"), QStringLiteral("#design")), QStringLiteral("Slack · #design"));
    EXPECT_EQ(sourceTooltip(QStringLiteral("slack"), QStringLiteral("#design")),
              QStringLiteral("Mirrors #design in Slack"));
    EXPECT_EQ(sourceTooltip(QStringLiteral("slack"), QString()), QStringLiteral("Mirrored from Slack"));
}

TEST(SourceLabelTest, MarkFallsBackToCompactForUnknownVendors)
{
    SourceLabel known(QStringLiteral("linear"), QStringLiteral("ENG-12"), {}, SourceLabelVariant::mark);
    EXPECT_EQ(known.shownVariant(), SourceLabelVariant::mark);
    auto* mark = known.findChild<ConnectorIcon*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->toolTip(), QStringLiteral("Mirrors ENG-12 in Linear"));
    EXPECT_EQ(mark->glyph(), connectorGlyph(ConnectorVisual::linear));

    SourceLabel unknown(QStringLiteral("jira"), QStringLiteral("OPS-7"), {}, SourceLabelVariant::mark);
    EXPECT_EQ(unknown.shownVariant(), SourceLabelVariant::compact);
    EXPECT_EQ(unknown.findChild<ConnectorIcon*>(), nullptr);
    auto* heading = unknown.findChild<ClampedText*>(QStringLiteral("sourceHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Jira · OPS-7"));

    // Google Drive draws its own glyph instead of the google look's.
    SourceLabel drive(QStringLiteral("google_drive"), {}, {}, SourceLabelVariant::mark);
    EXPECT_EQ(drive.findChild<ConnectorIcon*>()->glyph(), char32_t(0xE088));
}

class SourceBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 600);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
    }
    void TearDown() override
    {
        setWebLinkOpener({});
        window.reset();
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

TEST_F(SourceBarTest, OpenButtonOnlyWithAUrlAndABadAddressSaysSo)
{
    QList<QUrl> opened;
    setWebLinkOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* without = new SourceLabel(QStringLiteral("notion"), QStringLiteral("Roadmap"), {}, SourceLabelVariant::bar,
                                    {}, {}, false, window.get());
    EXPECT_EQ(without->openButton(), nullptr);

    auto* good = new SourceLabel(QStringLiteral("notion"), QStringLiteral("Roadmap"),
                                 QStringLiteral("https://notion.so/roadmap"), SourceLabelVariant::bar, {}, {}, false,
                                 window.get());
    auto* goodButton = qobject_cast<AppButton*>(good->openButton());
    ASSERT_NE(goodButton, nullptr);
    EXPECT_EQ(goodButton->label(), QStringLiteral("Open in Notion"));
    goodButton->activate();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://notion.so/roadmap"))});
    EXPECT_FALSE(snacks->isShowing());

    auto* bad = new SourceLabel(QStringLiteral("notion"), {}, QStringLiteral("file:///etc/passwd"),
                                SourceLabelVariant::bar, {}, {}, false, window.get());
    ASSERT_NE(bad->openButton(), nullptr);
    qobject_cast<AppButton*>(bad->openButton())->activate();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not open the link."));
}

TEST_F(SourceBarTest, NoteShowsFourLinesOnNarrowWindowsAndTwoOnWide)
{
    const QString note = QStringLiteral(
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen "
        "eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five twenty-six");
    auto* bar = new SourceLabel(QStringLiteral("slack"), QStringLiteral("#ops"), {}, SourceLabelVariant::bar, note,
                                {}, false, window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bar->setGeometry(0, 0, 1000, 80);
    auto* text = qobject_cast<ClampedText*>(bar->noteWidget());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toolTip(), note);
    EXPECT_EQ(text->maxLines(), 2);
    EXPECT_EQ(text->linesAt(60).size(), 2);
    EXPECT_TRUE(text->linesAt(60).last().endsWith(QChar(0x2026)));

    window->resize(700, 600);
    bar->setGeometry(0, 0, 700, 120);
    QApplication::processEvents();
    EXPECT_EQ(text->maxLines(), 4);
    EXPECT_EQ(text->linesAt(60).size(), 4);
}

TEST(CollapsibleSectionTest, CountBracketsAndToggling)
{
    auto* body = new QLabel(QStringLiteral("body"));
    CollapsibleSection section(QStringLiteral("Members"), 0, false, body);
    EXPECT_EQ(section.countText(), QStringLiteral("(0)"));
    EXPECT_FALSE(section.isOpen());
    EXPECT_TRUE(body->isHidden());
    EXPECT_EQ(section.chevronGlyph(), char32_t(0xE06F));

    section.header()->activate();
    EXPECT_TRUE(section.isOpen());
    EXPECT_FALSE(body->isHidden());
    EXPECT_EQ(section.chevronGlyph(), char32_t(0xE06D));

    CollapsibleSection uncounted(QStringLiteral("Files"), std::nullopt, true, new QLabel(QStringLiteral("b")));
    EXPECT_EQ(uncounted.countText(), QString());
    EXPECT_EQ(uncounted.findChild<ThemedLabel*>(QStringLiteral("sectionCount")), nullptr);
    EXPECT_TRUE(uncounted.isOpen());
}

TEST(VolumeSliderTest, PercentInAFixedBoxAndRoundedValues)
{
    std::vector<int> changes;
    std::vector<int> ends;
    QWidget window;
    window.resize(900, 400);
    auto* slider = new VolumeSlider(
        0xE1FE, QStringLiteral("Speaker volume"), 7, [&](int v) { changes.push_back(v); },
        [&](int v) { ends.push_back(v); }, &window);
    slider->setGeometry(0, 0, 300, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(slider->percentLabel()->text(), QStringLiteral("7%"));
    EXPECT_TRUE(slider->percentLabel()->alignment() & Qt::AlignRight);
    const int boxWidth = slider->percentLabel()->width();
    EXPECT_GE(boxWidth, QFontMetrics(slider->percentLabel()->font()).horizontalAdvance(QStringLiteral("100%")));
    EXPECT_EQ(slider->slider()->accessibleName(), QStringLiteral("Speaker volume"));
    EXPECT_EQ(slider->rowHeight(), 32);

    slider->slider()->setValue(100);
    EXPECT_EQ(slider->percentLabel()->text(), QStringLiteral("100%"));
    EXPECT_EQ(slider->percentLabel()->width(), boxWidth);
    EXPECT_EQ(ends, std::vector<int>{100});

    EXPECT_EQ(VolumeSlider::roundValue(2.5), 3);
    EXPECT_EQ(VolumeSlider::roundValue(2.49), 2);

    window.resize(600, 400);
    EXPECT_EQ(slider->rowHeight(), 44);
}

} // namespace
} // namespace tolvik
