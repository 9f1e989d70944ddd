#include "models/common/record_json.h"
#include "models/documents/document.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kDocumentRecordNow = Instant::fromSeconds(1'772'000'000);

Document documentRecordRead(Json fields)
{
    fields["id"] = "d1";
    return Document::fromJson(fields, kDocumentRecordNow);
}

TEST(DocumentRecord, LenientFlagsReadOnlyTheirOwnForms)
{
    const struct
    {
        Json value;
        bool pinned;
    } cases[] = {
        {true, true},       {false, false},     {"TRUE", true},         {"1", true},     {" 1", false},
        {"yes", false},     {2.0, false},       {Json::array({1}), false}, {7, true},    {0, false},
        {Json(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(documentRecordRead(Json{{"is_pinned", c.value}}).isPinned, c.pinned) << c.value.dump();
        EXPECT_EQ(documentRecordRead(Json{{"is_public", c.value}}).isPublic, c.pinned) << c.value.dump();
    }
}

TEST(DocumentRecord, FileUrlKeepsOnlyReceivedDocumentAddresses)
{
    const struct
    {
        Json value;
        std::optional<QString> kept;
    } cases[] = {
        {"documents/a/b", QStringLiteral("documents/a/b")},
        {"chat_uploads/r/f.pdf", QStringLiteral("chat_uploads/r/f.pdf")},
        {"https://files.example/x.pdf", QStringLiteral("https://files.example/x.pdf")},
        {"documents/../b", std::nullopt},
        {"documents/a", std::nullopt},
        {"documents//b", std::nullopt},
        {"ftp://files.example/x", std::nullopt},
        {"http:///x", std::nullopt},
        {"other/a/b", std::nullopt},
        {42, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentRecordRead(Json{{"file_url", c.value}}).fileUrl, c.kept) << c.value.dump();
}

TEST(DocumentRecord, DefaultsEnumerationsAndLabels)
{
    const Document bare = documentRecordRead(Json{{"title", nullptr}, {"user_id", "u1"}, {"metadata", Json::array()}});
    EXPECT_EQ(bare.title, QStringLiteral("Untitled"));
    EXPECT_EQ(bare.type, DocumentType::markdown);
    EXPECT_EQ(bare.status, DocumentStatus::draft);
    EXPECT_EQ(bare.visibility, DocumentVisibility::team);
    EXPECT_EQ(bare.createdBy, QStringLiteral("u1"));
    EXPECT_EQ(bare.userId, QStringLiteral("u1"));
    EXPECT_TRUE(bare.metadata.is_object() && bare.metadata.empty());
    EXPECT_EQ(bare.createdAt, kDocumentRecordNow);
    EXPECT_EQ(bare.updatedAt, kDocumentRecordNow);
    EXPECT_FALSE(bare.lastAccessed);
    EXPECT_FALSE(bare.content);
    EXPECT_EQ(documentRecordRead(Json::object()).createdBy, QString());
    EXPECT_FALSE(documentRecordRead(Json::object()).userId);
    EXPECT_EQ(documentRecordRead(Json{{"title", ""}}).title, QString());

    EXPECT_EQ(documentRecordRead(Json{{"type", "IMPORTED"}}).type, DocumentType::markdown);
    EXPECT_EQ(documentRecordRead(Json{{"type", "imported"}}).type, DocumentType::imported);
    EXPECT_EQ(documentRecordRead(Json{{"status", "Published"}}).status, DocumentStatus::draft);
    EXPECT_EQ(documentRecordRead(Json{{"visibility", "Private"}}).visibility, DocumentVisibility::team);
    EXPECT_EQ(documentRecordRead(Json{{"visibility", "private"}}).visibility, DocumentVisibility::private_);

    EXPECT_EQ(documentRecordRead(Json{{"label", "  two  \n words "}}).label, QStringLiteral("two words"));
    EXPECT_FALSE(documentRecordRead(Json{{"label", " \t "}}).label);
}

TEST(DocumentRecord, WrongTypedFieldsFailTheRead)
{
    for (const char* key : {"title", "content", "type", "team_id", "kind", "label", "content_sha256", "updated_at"})
        EXPECT_THROW(documentRecordRead(Json{{key, 5}}), RecordFormatError) << key;
    EXPECT_THROW(documentRecordRead(Json{{"file_size", 1.5}}), RecordFormatError);
    EXPECT_THROW(documentRecordRead(Json{{"character_count", "3"}}), RecordFormatError);
    EXPECT_THROW(documentRecordRead(Json{{"created_at", "yesterday"}}), RecordFormatError);
    EXPECT_THROW(Document::fromJson(Json{{"id", 12}}, kDocumentRecordNow), RecordFormatError);
    EXPECT_THROW(Document::fromJson(Json{{"id", ""}}, kDocumentRecordNow), RecordFormatError);
    EXPECT_THROW(Document::fromJson(Json::array(), kDocumentRecordNow), RecordFormatError);
    EXPECT_FALSE(Document::tryFromJson(Json{{"title", "no id"}}, kDocumentRecordNow));
}

TEST(DocumentRecord, JsonFormRoundTripsInItsKeyOrder)
{
    const Json sent{{"id", "d1"},
                    {"title", "Plan"},
                    {"content", "# Plan"},
                    {"type", "imported"},
                    {"created_by", "u1"},
                    {"created_at", "2024-05-01T10:00:00.123456Z"},
                    {"updated_at", "2024-05-02T10:00:00Z"},
                    {"file_url", "documents/t/plan.pdf"},
                    {"file_name", "plan.PDF"},
                    {"file_size", 2048},
                    {"character_count", 6},
                    {"status", "published"},
                    {"team_id", "t1"},
                    {"is_pinned", "1"},
                    {"last_accessed", "2024-05-03T09:00:00Z"},
                    {"content_sha256", "abc"},
                    {"metadata", {{"kind", "browser_qa_report"}, {"screenshots", {1}}, {"extra", {{"kept", true}}}}},
                    {"kind", "process"},
                    {"label", "Ops"},
                    {"lifecycle", "working"}};
    const Document document = Document::fromJson(sent, kDocumentRecordNow);
    const Json written = document.toJson();
    QStringList keys;
    for (const auto& [key, value] : written.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{"id", "title", "content", "type", "created_by", "user_id", "created_at", "updated_at",
                                 "file_url", "file_name", "file_size", "mime_type", "external_url", "character_count",
                                 "status", "category", "team_id", "is_public", "visibility", "is_pinned",
                                 "last_accessed", "metadata", "prototype_html", "source_document_id", "content_sha256",
                                 "kind", "label", "lifecycle"}));
    EXPECT_EQ(written["created_at"], "2024-05-01T10:00:00.123456Z");
    EXPECT_EQ(written["is_pinned"], true);
    EXPECT_TRUE(written["user_id"].is_null());
    EXPECT_EQ(Document::fromJson(written, kDocumentRecordNow), document);
    EXPECT_EQ(document.fileExtension(), QStringLiteral("pdf"));
    EXPECT_TRUE(document.hasQaEvidence());
    EXPECT_TRUE(document.isProcess());
}

TEST(DocumentRecord, CopyKeepsTheHashOnlyForTheSameContent)
{
    const Document document = documentRecordRead(Json{{"content", "a"}, {"content_sha256", "h"}, {"title", "T"}});
    EXPECT_EQ(document.copyWith(std::nullopt, QStringLiteral("a")).contentSha256, QStringLiteral("h"));
    EXPECT_EQ(document.copyWith(QStringLiteral("New")).contentSha256, QStringLiteral("h"));
    const Document changed = document.copyWith(QStringLiteral("New"), QStringLiteral("b"));
    EXPECT_FALSE(changed.contentSha256);
    EXPECT_EQ(changed.title, QStringLiteral("New"));
    EXPECT_EQ(changed.content, QStringLiteral("b"));
    EXPECT_EQ(changed.id, document.id);
}

TEST(DocumentRecord, DerivedFlagsReadTheMetadata)
{
    const auto extension = [](const char* name) {
        Document document;
        document.fileName = QString::fromLatin1(name);
        return document.fileExtension();
    };
    EXPECT_EQ(extension("a.tar.GZ"), QStringLiteral("gz"));
    EXPECT_EQ(extension("README"), QString());
    EXPECT_EQ(extension("name."), QString());
    EXPECT_EQ(extension(".env"), QStringLiteral("env"));
    EXPECT_EQ(Document().fileExtension(), QString());

    const auto withMetadata = [](Json metadata) { return documentRecordRead(Json{{"metadata", std::move(metadata)}}); };
    EXPECT_FALSE(withMetadata({{"kind", "browser_qa_report"}, {"screenshots", Json::array()}}).hasQaEvidence());
    EXPECT_FALSE(withMetadata({{"kind", "browser_qa_report"}, {"screenshots", "x"}}).hasQaEvidence());
    EXPECT_FALSE(withMetadata({{"kind", "other"}, {"screenshots", {1}}}).hasQaEvidence());
    EXPECT_EQ(withMetadata(Json::object()).sessionClient(), QStringLiteral("Claude Code"));
    EXPECT_EQ(withMetadata({{"session", {{"client", "  "}}}}).sessionClient(), QStringLiteral("Claude Code"));
    EXPECT_EQ(withMetadata({{"session", {{"client", 3}}}}).sessionClient(), QStringLiteral("Claude Code"));
    EXPECT_EQ(withMetadata({{"session", {{"client", " Codex "}}}}).sessionClient(), QStringLiteral("Codex"));
    EXPECT_TRUE(withMetadata({{"session", {{"capture", "tool_log"}}}}).isSessionToolLog());
    EXPECT_TRUE(withMetadata({{"raw_transcript", {{"document_id", "r"}}}}).hasRawTranscript());
    EXPECT_FALSE(withMetadata({{"raw_transcript", {{"document_id", nullptr}}}}).hasRawTranscript());
    EXPECT_EQ(withMetadata({{"description", "  Steps  "}}).processDescription(), QStringLiteral("Steps"));
    EXPECT_FALSE(withMetadata({{"description", "  "}}).processDescription());

    EXPECT_FALSE(withMetadata({{"vendor_page", {{"vendor", "Notion"}, {"page_id", "p"}}}}).vendorPage());
    EXPECT_FALSE(withMetadata({{"vendor_page", {{"vendor", "notion"}, {"page_id", " "}}}}).vendorPage());
    EXPECT_FALSE(withMetadata({{"vendor_page", {{"vendor", "notion"}, {"page_id", 4}}}}).vendorPage());
    const std::optional<VendorPage> page =
        withMetadata({{"vendor_page", {{"vendor", "notion"}, {"page_id", " p1 "}, {"url", " "}}}}).vendorPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageId, QStringLiteral("p1"));
    EXPECT_FALSE(page->url);
}

} // namespace
} // namespace tolvik
