#include "models/chat/media/media_preview_rules.h"

#include <gtest/gtest.h>

namespace tolvik::test {
namespace {

PreviewAttachment previewItem(QString id, QString name, QString kind = QStringLiteral("file"))
{
    PreviewAttachment item;
    item.id = std::move(id);
    item.fileName = std::move(name);
    item.kind = std::move(kind);
    return item;
}

TEST(MediaPreviewRules, AudioPagesByKindOrExtensionBeforeTheQuery)
{
    struct Case
    {
        QString name;
        QString kind;
        bool audio;
    };
    const QList<Case> cases{
        {QStringLiteral("voice.M4A?sig=1"), QStringLiteral("file"), true},
        {QStringLiteral("clip.mp3"), QStringLiteral("file"), true},
        {QStringLiteral("memo.opus"), QStringLiteral("video"), true},
        {QStringLiteral("recording"), QStringLiteral("audio"), true},
        {QStringLiteral("report.pdf?x=a.mp3"), QStringLiteral("file"), false},
        {QStringLiteral("mp3"), QStringLiteral("file"), true}, // a name without "." is compared whole
        {QStringLiteral("photo.jpg"), QStringLiteral("image"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAudioPreview(previewItem(QStringLiteral("a"), c.name, c.kind)), c.audio) << c.name.toStdString();
}

TEST(MediaPreviewRules, ExtensionLabelsAndSizes)
{
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("backup.tar.gz")), QStringLiteral("GZ"));
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("report")), QStringLiteral("FILE"));
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("notes.")), QStringLiteral("FILE"));
    // The file a pathful name stands for, not a piece of its path.
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("..\\x")), QStringLiteral("FILE"));
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("..%2Fx")), QStringLiteral("FILE"));
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("a%2Fb.pdf")), QStringLiteral("PDF"));
    EXPECT_EQ(previewExtensionLabel(QStringLiteral("Deck.Key")), QStringLiteral("KEY"));

    EXPECT_EQ(formatPreviewFileSize(0), QStringLiteral("0 B"));
    EXPECT_EQ(formatPreviewFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatPreviewFileSize(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatPreviewFileSize(1048575), QStringLiteral("1024.0 KB"));
    EXPECT_EQ(formatPreviewFileSize(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(formatPreviewFileSize(5767168), QStringLiteral("5.5 MB"));
}

TEST(MediaPreviewRules, OnlyTheFirstItemCarriesTheCaptionAsTyped)
{
    const QList<PreviewAttachment> items{previewItem(QStringLiteral("b"), QStringLiteral("2.jpg")),
                                         previewItem(QStringLiteral("a"), QStringLiteral("1.jpg")),
                                         previewItem(QStringLiteral("c"), QStringLiteral("3.jpg"))};
    const QMap<QString, QString> captions = previewCaptionsForSend(items, QStringLiteral(" hi "));
    EXPECT_EQ(captions.size(), 3);
    EXPECT_EQ(captions.value(QStringLiteral("b")), QStringLiteral(" hi "));
    EXPECT_EQ(captions.value(QStringLiteral("a"), QStringLiteral("absent")), QString());
    EXPECT_EQ(captions.value(QStringLiteral("c"), QStringLiteral("absent")), QString());
    EXPECT_TRUE(previewCaptionsForSend({}, QStringLiteral("hi")).isEmpty());
}

TEST(MediaPreviewRules, IndexClampAndDiscardQuestion)
{
    EXPECT_EQ(clampPreviewIndex(7, 3), 2);
    EXPECT_EQ(clampPreviewIndex(-2, 3), 0);
    EXPECT_EQ(clampPreviewIndex(5, 0), 0);

    EXPECT_FALSE(previewDiscardNeedsAsking(QStringLiteral("trip"), QStringLiteral("trip")));
    EXPECT_FALSE(previewDiscardNeedsAsking(QStringLiteral("trip   "), QStringLiteral("trip")));
    EXPECT_FALSE(previewDiscardNeedsAsking(QStringLiteral("   "), QString()));
    EXPECT_FALSE(previewDiscardNeedsAsking(QString(), QStringLiteral("trip")));
    EXPECT_TRUE(previewDiscardNeedsAsking(QStringLiteral("trip!"), QStringLiteral("trip")));
    EXPECT_TRUE(previewDiscardNeedsAsking(QStringLiteral("x"), QString()));
}

TEST(MediaPreviewRules, MentionQueryFollowsTheLastWordBeforeTheCaret)
{
    EXPECT_EQ(captionMentionQuery(QStringLiteral("hello @an"), 9), std::optional<QString>(QStringLiteral("an")));
    EXPECT_EQ(captionMentionQuery(QStringLiteral("hello @"), 7), std::optional<QString>(QString()));
    EXPECT_EQ(captionMentionQuery(QStringLiteral("@@a"), 3), std::nullopt);
    EXPECT_EQ(captionMentionQuery(QStringLiteral("hello @an "), 10), std::nullopt);
    EXPECT_EQ(captionMentionQuery(QStringLiteral("mail@x"), 6), std::nullopt);
    // Only the text before the caret counts.
    EXPECT_EQ(captionMentionQuery(QStringLiteral("@ann and more"), 3), std::optional<QString>(QStringLiteral("an")));
    EXPECT_EQ(captionMentionQuery(QStringLiteral("abc"), -1), std::nullopt);
}

TEST(MediaPreviewRules, MentionInsertionReplacesTheAtRunUpToTheCaret)
{
    const std::optional<CaptionEdit> edit = insertCaptionMention(QStringLiteral("hi @@an tail"), 7, QStringLiteral("Ann Lee"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text, QStringLiteral("hi @Ann Lee  tail"));
    EXPECT_EQ(edit->caret, 12);
    EXPECT_EQ(insertCaptionMention(QStringLiteral("no mention"), 5, QStringLiteral("Ann")), std::nullopt);
    EXPECT_EQ(insertCaptionMention(QStringLiteral("x @a"), 0, QStringLiteral("Ann")), std::nullopt);
}

TEST(MediaPreviewRules, EmojiInsertion)
{
    const QString smile = QStringLiteral("😀");
    // No valid selection: at the end.
    EXPECT_EQ(insertCaptionEmoji(QStringLiteral("ab"), -1, -1, smile), (CaptionEdit{QStringLiteral("ab😀"), 4}));
    // "a" selected in "ab": replaced, caret after the two code units of the emoji.
    EXPECT_EQ(insertCaptionEmoji(QStringLiteral("ab"), 0, 1, smile), (CaptionEdit{QStringLiteral("😀b"), 2}));
    // Collapsed caret: inserted there.
    EXPECT_EQ(insertCaptionEmoji(QStringLiteral("ab"), 1, 1, smile), (CaptionEdit{QStringLiteral("a😀b"), 3}));
}

} // namespace
} // namespace tolvik::test
