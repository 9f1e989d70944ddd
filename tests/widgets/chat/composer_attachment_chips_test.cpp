#include "widgets/chat/composer/composer_attachment_chips.h"

#include "providers/chat/composer/message_input_state.h"
#include "support/pump_until.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

PendingAttachment chipTestFile(const QString& id, MessageType type, const QString& name, const QString& path = {})
{
    PendingAttachment file;
    file.id = id;
    file.type = type;
    file.fileName = name;
    file.localFilePath = path.isEmpty() ? QStringLiteral("/nonexistent/") + name : path;
    return file;
}

TEST(ComposerAttachmentChips, StatusTextFollowsTheUpload)
{
    PendingAttachment file = chipTestFile(QStringLiteral("f"), MessageType::file, QStringLiteral("a.pdf"));
    EXPECT_EQ(attachmentChipStatus(file), std::nullopt);
    file.isUploading = true;
    EXPECT_EQ(attachmentChipStatus(file), std::optional<QString>(QStringLiteral("Uploading")));
    file.progress = 0.374;
    EXPECT_EQ(attachmentChipStatus(file), std::optional<QString>(QStringLiteral("37%")));
    file.progress = 1.7;
    EXPECT_EQ(attachmentChipStatus(file), std::optional<QString>(QStringLiteral("100%")));
    file.progress = 1.0;
    file.isProcessing = true;
    EXPECT_EQ(attachmentChipStatus(file), std::optional<QString>(QStringLiteral("Processing")));
}

// Chips bound to a composer state without a room: nothing reaches the chat cache.
struct ChipHarness
{
    ChipHarness()
    {
        state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("chip-user"));
        chips = std::make_unique<ComposerAttachmentChips>();
        QObject::connect(chips.get(), &ComposerAttachmentChips::removeRequested, state.get(),
                         [target = state.get()](const QString& id) { target->uploads().removePendingAttachment(id); });
        chips->resize(700, 100);
        chips->show();
    }
    ~ChipHarness()
    {
        chips.reset();
        state->end();
    }
    QWidget* chip(const QString& objectName) const
    {
        for (QWidget* c : chips->chips()) {
            if (c->objectName() == objectName)
                return c;
        }
        return nullptr;
    }

    std::unique_ptr<MessageInputState> state;
    std::unique_ptr<ComposerAttachmentChips> chips;
};

TEST(ComposerAttachmentChips, PhotosAndVideosOpenThePreviewAtTheirPlaceAndFilesDoNot)
{
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString photoPath = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(image.save(photoPath));

    ChipHarness h;
    PendingAttachment sending = chipTestFile(QStringLiteral("s"), MessageType::image, QStringLiteral("s.png"));
    sending.pendingMessageId = QStringLiteral("s");
    h.state->stageAttachment(sending);
    h.state->stageAttachment(chipTestFile(QStringLiteral("d"), MessageType::file, QStringLiteral("d.pdf")));
    h.state->stageAttachment(chipTestFile(QStringLiteral("p"), MessageType::image, QStringLiteral("p.png"), photoPath));
    PendingAttachment clip = chipTestFile(QStringLiteral("v"), MessageType::video, QStringLiteral("v.mp4"));
    clip.isUploading = true;
    clip.progress = 0.5;
    h.state->stageAttachment(clip);
    h.chips->setAttachments(h.state->pendingAttachments());
    test::drainEvents();

    // The attachment already handed to a send has no chip.
    ASSERT_EQ(h.chips->chips().size(), 3);
    QSignalSpy opened(h.chips.get(), &ComposerAttachmentChips::previewRequested);
    QWidget* photo = h.chip(QStringLiteral("composerPhotoChip"));
    ASSERT_NE(photo, nullptr);
    QWidget* thumb = photo->findChild<QWidget*>(QStringLiteral("composerChipPhoto"));
    ASSERT_NE(thumb, nullptr);
    QTest::mouseClick(thumb, Qt::LeftButton);
    QWidget* video = h.chip(QStringLiteral("composerVideoChip"));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->findChild<QLabel*>(QStringLiteral("composerChipStatus"))->text(), QStringLiteral("50%"));
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(h.chip(QStringLiteral("composerFileChip")), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened.at(0).at(0).toInt(), 2);
    EXPECT_EQ(opened.at(1).at(0).toInt(), 3);
}

TEST(ComposerAttachmentChips, RemovingAChipTakesItsFileOutOfTheComposer)
{
    ChipHarness h;
    h.state->stageAttachment(chipTestFile(QStringLiteral("p"), MessageType::image, QStringLiteral("p.png")));
    h.state->stageAttachment(chipTestFile(QStringLiteral("d"), MessageType::file, QStringLiteral("d.pdf")));
    h.chips->setAttachments(h.state->pendingAttachments());
    // An unreadable photo still gets its placeholder chip.
    QWidget* photo = h.chip(QStringLiteral("composerPhotoChip"));
    ASSERT_NE(photo, nullptr);
    EXPECT_NE(photo->findChild<QWidget*>(QStringLiteral("composerChipPhotoMissing")), nullptr);
    QTest::mouseClick(photo->findChild<QToolButton*>(QStringLiteral("composerChipRemove")), Qt::LeftButton);
    ASSERT_EQ(h.state->pendingAttachments().size(), 1);
    EXPECT_EQ(h.state->pendingAttachments().first().id, QStringLiteral("d"));
    EXPECT_TRUE(h.state->hasContent());
    h.chips->setAttachments(h.state->pendingAttachments());
    QTest::mouseClick(h.chip(QStringLiteral("composerFileChip"))->findChild<QToolButton*>(QStringLiteral("composerChipRemove")),
                      Qt::LeftButton);
    EXPECT_TRUE(h.state->pendingAttachments().isEmpty());
    EXPECT_FALSE(h.state->hasContent());
}

} // namespace
} // namespace tolvik
