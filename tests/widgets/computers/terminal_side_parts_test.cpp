#include "widgets/computers/terminal_side_parts.h"

#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TerminalUpload sideUpload(int id, const char* name, TerminalUploadState state, std::optional<QString> error = {},
                          bool retryable = false)
{
    TerminalUpload upload;
    upload.id = id;
    upload.name = QString::fromLatin1(name);
    upload.state = state;
    upload.error = std::move(error);
    upload.retryable = retryable;
    return upload;
}

TEST(TerminalUploadChipsTest, FailedChipsOfferWhatCanHelp)
{
    TerminalUploadChips chips;
    QList<int> retried;
    QList<int> dismissed;
    QObject::connect(&chips, &TerminalUploadChips::retryRequested, &chips, [&](int id) { retried.append(id); });
    QObject::connect(&chips, &TerminalUploadChips::dismissRequested, &chips, [&](int id) { dismissed.append(id); });
    const QList<TerminalUpload> uploads{
        sideUpload(1, "a.png", TerminalUploadState::waiting), sideUpload(2, "b.png", TerminalUploadState::sending),
        sideUpload(3, "c.png", TerminalUploadState::failed, QStringLiteral("Too large"), false),
        sideUpload(4, "d.png", TerminalUploadState::failed, QStringLiteral("The computer is busy"), true)};

    // Another window holds the keyboard.
    chips.setUploads(uploads, false);
    const QList<TerminalUploadChip*> shown = chips.chips();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0]->accessibleName(), QStringLiteral("Attaching a.png"));
    EXPECT_EQ(shown[1]->accessibleName(), QStringLiteral("Attaching b.png"));
    EXPECT_EQ(shown[0]->retryButton(), nullptr);
    EXPECT_EQ(shown[0]->dismissButton(), nullptr);
    EXPECT_EQ(shown[2]->text(), QStringLiteral("c.png: Too large"));
    EXPECT_EQ(shown[2]->accessibleName(), QStringLiteral("Couldn't attach c.png: Too large"));
    EXPECT_EQ(shown[2]->retryButton(), nullptr) << "not retryable: dismiss only";
    ASSERT_NE(shown[2]->dismissButton(), nullptr);
    ASSERT_NE(shown[3]->retryButton(), nullptr);
    EXPECT_FALSE(shown[3]->retryButton()->interactionEnabled());
    EXPECT_EQ(shown[3]->retryButton()->toolTip(), QStringLiteral("Take the keyboard to attach files."));
    shown[3]->retryButton()->activate();
    EXPECT_TRUE(retried.isEmpty());
    shown[2]->dismissButton()->activate();
    EXPECT_EQ(dismissed, QList<int>{3});

    chips.setUploads(uploads, true);
    TerminalUploadChip* retryable = chips.chips()[3];
    EXPECT_TRUE(retryable->retryButton()->interactionEnabled());
    EXPECT_TRUE(retryable->retryButton()->toolTip().isEmpty());
    retryable->retryButton()->activate();
    EXPECT_EQ(retried, QList<int>{4});

    chips.setUploads({}, true);
    EXPECT_TRUE(chips.chips().isEmpty());
}

TEST(PortLinksTest, LinksOnThisMachineOnlyAndFollowItsMarks)
{
    ThisComputer thisComputer;
    PortLinks links(thisComputer);
    QList<QUrl> opened;
    links.setOpener([&](const QUrl& url) { opened.append(url); });
    links.setPorts({ListeningPort{3000, QStringLiteral("0.0.0.0"), QStringLiteral("node")}, ListeningPort{8080, std::nullopt, std::nullopt}},
                   QStringLiteral("desk"), std::nullopt);
    links.resize(300, 40);
    links.show();
    ASSERT_EQ(links.links().size(), 2);
    EXPECT_FALSE(links.here());
    EXPECT_EQ(links.links()[0]->toolTip(), QStringLiteral("node on port 3000 of the session's computer; open it there"));
    EXPECT_EQ(links.links()[1]->toolTip(), QStringLiteral("A server on port 8080 of the session's computer; open it there"));
    QTest::mouseClick(links.links()[0], Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());

    // Marked as this machine while shown: the same widget turns them into links.
    thisComputer.mark(QStringLiteral("desk"));
    EXPECT_TRUE(links.here());
    ASSERT_EQ(links.links().size(), 2);
    EXPECT_EQ(links.links()[0]->toolTip(), QStringLiteral("Open node on port 3000"));
    EXPECT_EQ(links.links()[1]->toolTip(), QStringLiteral("Open the server on port 8080"));
    EXPECT_EQ(links.links()[0]->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(links.links()[0], Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), QStringLiteral("localhost"));
    EXPECT_EQ(opened[0].port(), 3000);

    EXPECT_EQ(PortLinks::tooltipFor(ListeningPort{22, std::nullopt, QStringLiteral("sshd")}, false, QStringLiteral("the lab")),
              QStringLiteral("sshd on port 22 of the lab; open it there"));
    links.setPorts({}, QStringLiteral("desk"), std::nullopt);
    EXPECT_FALSE(links.isVisible());
}

TEST(TerminalPaneTest, TitleActionsAndBody)
{
    auto* body = new QWidget;
    TerminalPane pane(TerminalPane::titleText(QStringLiteral("Files")), body);
    EXPECT_EQ(pane.body(), body);
    EXPECT_EQ(body->parentWidget(), &pane);
    auto* first = new QWidget;
    pane.setActions({first});
    EXPECT_EQ(pane.actions(), QList<QWidget*>{first});
    auto* second = new QWidget;
    pane.setActions({second});
    EXPECT_EQ(pane.actions(), QList<QWidget*>{second});
    const TextStyle style = TerminalPane::titleStyle();
    EXPECT_EQ(style.weight, 600);
    EXPECT_EQ(style.color, currentTokens().ink(90));
}

} // namespace
} // namespace tolvik
