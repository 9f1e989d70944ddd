#include "core/documents/document_kinds.h"
#include "models/common/record_json.h"
#include "models/library/library_doc_node.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DocumentKinds, LabelsLifecyclesAndBadges)
{
    EXPECT_EQ(DocumentKinds::kindLabel(std::nullopt), QStringLiteral("Page"));
    EXPECT_EQ(DocumentKinds::kindLabel(QStringLiteral("Collection")), QStringLiteral("Page"));
    EXPECT_EQ(DocumentKinds::kindLabel(QStringLiteral("meeting")), QStringLiteral("Meeting notes"));

    const struct
    {
        const char* kind;
        std::optional<QString> stored;
        Lifecycle expected;
    } lifecycles[] = {
        {"transcript", QStringLiteral("evergreen"), Lifecycle::source},
        {"meeting", QStringLiteral("evergreen"), Lifecycle::evergreen},
        {"meeting", std::nullopt, Lifecycle::working},
        {"process", QStringLiteral("working"), Lifecycle::working},
        {"unknown", QStringLiteral("source"), Lifecycle::evergreen},
    };
    for (const auto& c : lifecycles)
        EXPECT_EQ(DocumentKinds::lifecycleOf(QString::fromLatin1(c.kind), c.stored), c.expected) << c.kind;

    EXPECT_FALSE(DocumentKinds::badge(QStringLiteral("collection"), std::nullopt));
    EXPECT_EQ(DocumentKinds::badge(QStringLiteral("process"), QString()), QStringLiteral("Process"));
    EXPECT_EQ(DocumentKinds::badge(QStringLiteral("unknown"), QStringLiteral("Mine")), QStringLiteral("Mine"));
    EXPECT_FALSE(DocumentKinds::badge(QStringLiteral("unknown"), std::nullopt));
    EXPECT_FALSE(DocumentKinds::cleanLabel(std::nullopt));
    EXPECT_FALSE(DocumentKinds::cleanLabel(QStringLiteral(" \t ")));
}

TEST(DocumentKinds, AccessSentences)
{
    EXPECT_EQ(describeAccessLevel(DocumentAccessLevel::groups, {}), QStringLiteral("Only some groups can read this"));
    EXPECT_EQ(describeAccessLevel(DocumentAccessLevel::groups, {"A", "B"}), QStringLiteral("Only A and B can read this"));
    EXPECT_EQ(describeAccessLevel(DocumentAccessLevel::groups, {"A", "B", "C"}),
              QStringLiteral("Only A, B and C can read this"));
    EXPECT_EQ(describeAccessLevel(DocumentAccessLevel::private_, {}), QStringLiteral("Only its owner can read this"));
    EXPECT_EQ(groupsShown({"A"}, 1), (QStringList{"A", "+1 group"}));
    EXPECT_EQ(groupsShown({"A"}, 3), (QStringList{"A", "+3 groups"}));
    EXPECT_EQ(groupsShown({"A"}, 0), (QStringList{"A"}));
    EXPECT_EQ(moreReadersSentence(0, QString(), QStringLiteral("once it's in Ops")),
              QStringLiteral("More people will be able to read 'Untitled' once it's in Ops."));
    EXPECT_EQ(moreReadersSentence(1, QStringLiteral("Plan"), QStringLiteral("here")),
              QStringLiteral("1 more person will be able to read 'Plan' here."));
    EXPECT_EQ(moreReadersSentence(4, QStringLiteral("Plan"), QStringLiteral("here")),
              QStringLiteral("4 more people will be able to read 'Plan' here."));
    EXPECT_EQ(documentAccessLevelTryParse(QStringLiteral("groups")), DocumentAccessLevel::groups);
    EXPECT_FALSE(documentAccessLevelTryParse(QStringLiteral("Groups")));
}

TEST(LibraryDocNode, TreeRowsReadLeniently)
{
    const LibraryDocNode recording = LibraryDocNode::fromJson(
        Json{{"id", 42}, {"kind", "recording"}, {"lifecycle", "working"}, {"role", "nonsense"},
             {"visibility", "Private"}, {"access_groups", {"Ops", 3, nullptr}}, {"access_groups_hidden", 2.9},
             {"owner_name", "Mia"}, {"access_level", "people"}});
    EXPECT_EQ(recording.id, QStringLiteral("42"));
    EXPECT_EQ(recording.lifecycle, Lifecycle::working);
    EXPECT_FALSE(recording.role);
    EXPECT_EQ(recording.visibility, DocumentVisibility::team);
    EXPECT_EQ(recording.accessGroups, (QStringList{"Ops"}));
    EXPECT_EQ(recording.accessGroupsHidden, 2);
    EXPECT_FALSE(recording.ownerName);
    EXPECT_EQ(recording.accessLevel, DocumentAccessLevel::people);
    const Json written = recording.toJson();
    EXPECT_FALSE(written.contains("locked"));
    EXPECT_FALSE(written.contains("owner_name"));
    EXPECT_EQ(written.begin().key(), "node");
    EXPECT_EQ(LibraryDocNode::fromJson(written), recording);

    const LibraryDocNode capital = LibraryDocNode::fromJson(Json{{"id", "p"}, {"kind", "Process"}});
    EXPECT_FALSE(capital.kind);
    EXPECT_EQ(capital.lifecycle, Lifecycle::evergreen);

    const LibraryDocNode locked = LibraryDocNode::fromJson(Json{{"id", "l"}, {"locked", true}, {"owner_name", "Mia"}});
    EXPECT_EQ(locked.ownerName, QStringLiteral("Mia"));
    EXPECT_EQ(LibraryDocNode::fromJson(locked.toJson()), locked);

    EXPECT_THROW(LibraryDocNode::fromJson(Json{{"id", "x"}, {"access_groups_hidden", "2"}}), RecordFormatError);
}

TEST(LibraryDocNode, FromDocumentKeepsASourceKindASource)
{
    Document recording = Document::fromJson(Json{{"id", "r"},
                                                 {"kind", "recording"},
                                                 {"lifecycle", "working"},
                                                 {"created_by", "u1"},
                                                 {"metadata", {{"role", "function"}}},
                                                 {"updated_at", "2024-05-01T10:00:00Z"}},
                                            Instant());
    const LibraryDocNode node = LibraryDocNode::fromDocument(recording);
    EXPECT_EQ(node.lifecycle, Lifecycle::source);
    EXPECT_EQ(node.kind, QStringLiteral("recording"));
    EXPECT_EQ(node.ownerId, QStringLiteral("u1"));
    EXPECT_EQ(node.role, QStringLiteral("function"));
    EXPECT_EQ(node.updatedAt, QStringLiteral("2024-05-01T10:00:00.000Z"));

    const LibraryDocNode filed = node.classified(QStringLiteral("collection"), std::nullopt, Lifecycle::evergreen,
                                                 QStringLiteral("function"));
    EXPECT_TRUE(filed.isFunction());
    EXPECT_EQ(filed.ownerId, node.ownerId);
    EXPECT_TRUE(node.copyWith(true).hasChildren);
}

} // namespace
} // namespace tolvik
