#include "widgets/mail/also_email_toggle.h"
#include "widgets/mail/mail_attachment_widget.h"
#include "widgets/mail/mail_folder_lens.h"

#include "core/config/app_constants.h"
#include "utils/json/json.h"
#include "widgets/display/web_link.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QUrl>

namespace tolvik {
namespace {

struct MailDownload
{
    QString url;
    QString fileName;
};

class MailAttachmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:9999"));
        setWebLinkOpener([this](const QUrl& url) {
            opened.append(url.toString());
            return true;
        });
    }
    void TearDown() override
    {
        setWebLinkOpener({});
        AppConstants::setBackendUrl(QString());
    }

    MailAttachmentWidget* make(const Json& attachment)
    {
        auto* widget = new MailAttachmentWidget(attachment, false, QStringLiteral("msg 1"), &window);
        QObject::connect(widget, &MailAttachmentWidget::downloadRequested, &window,
                         [this](const QString& url, const QString& name) { downloads.append({url, name}); });
        window.resize(400, 200);
        window.show();
        return widget;
    }

    QWidget window;
    QStringList opened;
    QList<MailDownload> downloads;
};

TEST_F(MailAttachmentTest, ProviderAttachmentDownloadsThroughTheBackend)
{
    MailAttachmentWidget* both = make(Json{{"filename", "a b.pdf"}, {"provider_attachment_id", "x/y z"},
                                           {"url", "https://mail.example/a"}});
    ASSERT_TRUE(both->isOpenable());
    QTest::mouseClick(both->chip(), Qt::LeftButton);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0].url, QStringLiteral("http://127.0.0.1:9999/api/v1/mail/chat-messages/msg%201/attachments/x%2Fy%20z"));
    EXPECT_EQ(downloads[0].fileName, QStringLiteral("a b.pdf"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_NE(both->findChild<QWidget*>(QStringLiteral("mailAttachmentDownloadMarker")), nullptr);
}

TEST_F(MailAttachmentTest, PlainLinkOpensAndOtherwiseTheChipIsInert)
{
    MailAttachmentWidget* link = make(Json{{"name", "photo"}, {"url", "https://mail.example/p"}});
    QTest::mouseClick(link->chip(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://mail.example/p")});

    for (const Json& inert : {Json{{"filename", "x"}}, Json{{"url", "file:///etc/passwd"}}, Json{{"url", "javascript:alert(1)"}}}) {
        MailAttachmentWidget* widget = make(inert);
        EXPECT_FALSE(widget->isOpenable()) << inert.dump();
        EXPECT_EQ(widget->findChild<QWidget*>(QStringLiteral("mailAttachmentDownloadMarker")), nullptr);
        widget->open();
    }
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(downloads.isEmpty());
}

TEST_F(MailAttachmentTest, ShowsSizeAndSummaryOnlyWhenKnown)
{
    MailAttachmentWidget* bare = make(Json::object());
    EXPECT_EQ(bare->attachment().name, QStringLiteral("Attachment"));
    EXPECT_EQ(bare->findChild<QWidget*>(QStringLiteral("mailAttachmentSize")), nullptr);
    EXPECT_EQ(bare->summaryBox(), nullptr);

    MailAttachmentWidget* full = make(Json{{"size", 1536}, {"ai_summary", "Numbers"}});
    EXPECT_NE(full->findChild<QWidget*>(QStringLiteral("mailAttachmentSize")), nullptr);
    EXPECT_NE(full->summaryBox(), nullptr);
}

TEST(AlsoEmailToggle, TapAsksForTheOppositeValue)
{
    QList<bool> asked;
    AlsoEmailToggle on(true, [&](bool value) { asked.append(value); }, QStringLiteral("hint"),
                       AlsoEmailToggle::captionLabel(QStringLiteral("Also add as email recipient")));
    on.resize(300, 40);
    on.show();
    QTest::mouseClick(&on, Qt::LeftButton, {}, QPoint(200, 15));
    on.setValue(false);
    QTest::mouseClick(&on, Qt::LeftButton, {}, QPoint(5, 10)); // on the check box
    EXPECT_EQ(asked, (QList<bool>{false, true}));

    ShareHistoryToggle history(false, [&](bool value) { asked.append(value); });
    EXPECT_EQ(history.hint(), QStringLiteral("Off: they see messages from the moment they're added."));
    history.activate();
    EXPECT_EQ(asked.last(), true);
}

TEST(MailFolderLens, PillsChooseTheFolderAndRebuildTheBody)
{
    QList<std::optional<MailFolder>> built;
    MailFolderLens lens([&](std::optional<MailFolder> folder) -> QWidget* {
        built.append(folder);
        return new QLabel(folder ? mailFolderName(*folder) : QStringLiteral("all"));
    });
    EXPECT_FALSE(lens.folder().has_value());
    ASSERT_EQ(built.size(), 1);
    EXPECT_FALSE(built[0].has_value());

    lens.resize(400, 300);
    lens.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lens));
    ASSERT_NE(lens.pills()->pillCell(2), nullptr);
    QTest::mouseClick(lens.pills()->pillCell(2), Qt::LeftButton);
    EXPECT_EQ(lens.folder(), MailFolder::sent);
    EXPECT_EQ(lens.pills()->selectedIndex(), 2);
    EXPECT_EQ(built.last(), MailFolder::sent);
    EXPECT_EQ(static_cast<QLabel*>(lens.body())->text(), QStringLiteral("MailFolder.sent"));
    QTest::mouseClick(lens.pills()->pillCell(0), Qt::LeftButton);
    EXPECT_FALSE(lens.folder().has_value());
    EXPECT_FALSE(built.last().has_value());
}

} // namespace
} // namespace tolvik
