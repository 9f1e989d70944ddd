#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_records.h"
#include "models/library/library_tree_data.h"
#include "utils/json/json_writer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json libraryJson(const char* text)
{
    return Json::parse(text);
}

TEST(LibraryNodes, ReaderDispatchesOnNodeAndMissingNodeIsAPage)
{
    const struct
    {
        const char* json;
        LibraryNodeKind kind;
    } cases[] = {
        {R"({"node":"section","id":"section:pinned"})", LibraryNodeKind::section},
        {R"({"node":"room","id":"room:r1"})", LibraryNodeKind::room},
        {R"({"node":"room_item","id":"i1"})", LibraryNodeKind::roomItem},
        {R"({"node":"meeting","id":"meeting:s1"})", LibraryNodeKind::meeting},
        {R"({"id":"p1","title":"Plan"})", LibraryNodeKind::document},
        {R"({"node":"folder","id":"p2"})", LibraryNodeKind::document},
        {R"({"node":7,"id":"p3"})", LibraryNodeKind::document},
    };
    for (const auto& c : cases) {
        const LibraryNodeRef node = LibraryNode::fromJson(libraryJson(c.json));
        EXPECT_EQ(node.kind(), c.kind) << c.json;
    }
    const LibraryNodeRef numeric = LibraryNode::fromJson(libraryJson(R"({"node":"room","id":42})"));
    EXPECT_EQ(numeric.id(), QStringLiteral("42"));
}

TEST(LibraryNodes, SectionsAndRoomsSayWhetherTheyOpen)
{
    const struct
    {
        const char* json;
        bool hasChildren;
    } cases[] = {
        {R"({"node":"section","id":"section:meetings","section":"meetings","has_children":true})", false},
        {R"({"node":"section","id":"section:recordings","section":"recordings"})", false},
        {R"({"node":"section","id":"section:pinned","section":"pinned"})", true},
        {R"({"node":"section","id":"section:pinned","section":"pinned","has_children":false})", false},
        {R"({"node":"section","id":"section:pinned","section":"pinned","has_children":"no"})", true},
        {R"({"node":"room","id":"room:r1"})", true},
        {R"({"node":"room","id":"room:r1","has_children":false})", false},
        {R"({"node":"room_item","id":"i1","has_children":true})", false},
        {R"({"node":"meeting","id":"meeting:s","has_children":true})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryNode::fromJson(libraryJson(c.json)).hasChildren(), c.hasChildren) << c.json;
}

TEST(LibraryNodes, MeetingReadsOnlyWholeDurationsAndDefaultsItsSource)
{
    const LibraryMeetingNode fraction =
        LibraryMeetingNode::fromJson(libraryJson(R"({"id":"meeting:s1","duration_seconds":12.5,"source":3})"));
    EXPECT_EQ(fraction.durationSeconds, std::nullopt);
    EXPECT_EQ(fraction.source, QStringLiteral("tolvik"));
    EXPECT_FALSE(fraction.canDeleteForEveryone);

    const LibraryMeetingNode whole = LibraryMeetingNode::fromJson(
        libraryJson(R"({"id":"meeting:s1","duration_seconds":90,"can_delete_for_everyone":true,"source":"zoom"})"));
    EXPECT_EQ(whole.durationSeconds, 90);
    EXPECT_EQ(whole.source, QStringLiteral("zoom"));
    EXPECT_TRUE(whole.canDeleteForEveryone);
}

TEST(LibraryNodes, SessionKeyDropsOnlyTheMeetingPrefix)
{
    const struct
    {
        const char* id;
        const char* pk;
    } cases[] = {{"meeting:abc", "abc"}, {"abc", "abc"}, {"meeting:", ""}, {"xmeeting:abc", "xmeeting:abc"}};
    for (const auto& c : cases) {
        LibraryMeetingNode node;
        node.id = QString::fromLatin1(c.id);
        EXPECT_EQ(node.sessionPk(), QString::fromLatin1(c.pk)) << c.id;
    }
    EXPECT_EQ(LibraryMeetingNode::nodeIdOf(QStringLiteral("s9")), QStringLiteral("meeting:s9"));
}

TEST(LibraryNodes, RoomItemAddressesFollowTheMediaRules)
{
    const struct
    {
        const char* json;
        std::optional<QString> url;
    } cases[] = {
        // Plain http is not an address a received file is fetched from.
        {R"({"id":"i","kind":"file","url":"http://files.example/a.pdf"})", std::nullopt},
        {R"({"id":"i","kind":"image","url":"javascript:void"})", std::nullopt},
        {R"({"id":"i","url":"https://files.example/a.pdf"})", QStringLiteral("https://files.example/a.pdf")},
        {R"({"id":"i","kind":"link","url":"http://news.example/story"})", QStringLiteral("http://news.example/story")},
        {R"({"id":"i","kind":"link","url":5})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryRoomItemNode::fromJson(libraryJson(c.json)).url, c.url) << c.json;

    const LibraryRoomItemNode item =
        LibraryRoomItemNode::fromJson(libraryJson(R"({"id":"i","file_size":2048.9,"kind":null})"));
    EXPECT_EQ(item.kind, QStringLiteral("file"));
    EXPECT_EQ(item.fileSize, 2048);
}

TEST(LibraryNodes, EveryKindWritesNullsAndReadsBackEqual)
{
    LibrarySectionNode section;
    section.id = QStringLiteral("section:drafts");
    section.section = QStringLiteral("drafts");
    section.title = QStringLiteral("Drafts");

    LibraryRoomNode room;
    room.id = QStringLiteral("room:r1");
    room.roomId = QStringLiteral("r1");
    room.title = QStringLiteral("Ops");
    room.roomType = QStringLiteral("group");
    room.hasChildren = false;

    LibraryRoomItemNode item;
    item.id = QStringLiteral("item-1");
    item.roomId = QStringLiteral("r1");
    item.messageId = QStringLiteral("m1");
    item.title = QStringLiteral("Spec");
    item.kind = QStringLiteral("link");
    item.url = QStringLiteral("http://plain.example/x");
    item.fileSize = 12;
    item.savedDocumentId = QStringLiteral("d1");

    LibraryMeetingNode meeting;
    meeting.id = QStringLiteral("meeting:s1");
    meeting.title = QStringLiteral("Standup");
    meeting.durationSeconds = 300;
    meeting.notesDocId = QStringLiteral("n1");
    meeting.canDeleteForEveryone = true;

    LibraryDocNode page;
    page.id = QStringLiteral("p1");
    page.title = QStringLiteral("Plan");
    page.kind = QStringLiteral("collection");
    page.hasChildren = true;
    page.locked = true;
    page.ownerName = QStringLiteral("Mia");

    for (const LibraryNodeRef& node : {LibraryNodeRef(section), LibraryNodeRef(room), LibraryNodeRef(item),
                                       LibraryNodeRef(meeting), LibraryNodeRef(page)}) {
        const Json json = node->toJson();
        EXPECT_EQ(LibraryNode::fromJson(json), node) << json.dump();
    }

    const Json roomJson = room.toJson();
    EXPECT_TRUE(roomJson.at("collection_id").is_null());
    EXPECT_EQ(roomJson.begin().key(), "node");
    EXPECT_FALSE(item.toJson().contains("has_children"));
    EXPECT_EQ(meeting.toJson().at("has_children"), false);
    EXPECT_TRUE(meeting.toJson().at("session_id").is_null());

    // A different field is a different node, also across kinds with the same id.
    LibraryRoomNode renamed = room;
    renamed.title = QStringLiteral("Ops 2");
    EXPECT_FALSE(LibraryNodeRef(renamed) == LibraryNodeRef(room));
    LibraryDocNode sameId;
    sameId.id = room.id;
    EXPECT_FALSE(LibraryNodeRef(sameId) == LibraryNodeRef(room));
}

TEST(LibraryNodes, WrittenTextIsTheDumpOfEachNodesJson)
{
    LibraryDocNode plain;
    plain.id = QStringLiteral("p1");
    LibraryDocNode full;
    full.id = QStringLiteral("p2");
    full.title = QStringLiteral("Plan \"Q1\"\\ \u00e9t\u00e9 \U0001F600\n\t\x01");
    full.kind = QStringLiteral("collection");
    full.role = QStringLiteral("function");
    full.label = QStringLiteral("Ops");
    full.lifecycle = Lifecycle::working;
    full.status = DocumentStatus::published;
    full.visibility = DocumentVisibility::private_;
    full.teamId = QStringLiteral("t1");
    full.ownerId = QStringLiteral("u1");
    full.updatedAt = QStringLiteral("2026-01-02T00:00:00Z");
    full.hasChildren = true;
    full.isPinned = true;
    full.deletedAt = QStringLiteral("2026-01-03T00:00:00Z");
    full.groupId = QStringLiteral("g1");
    full.groupName = QStringLiteral("Finance & \u201cLegal\u201d");
    full.accessLevel = DocumentAccessLevel::groups;
    full.accessGroups = {QStringLiteral("g1"), QStringLiteral("g\"2")};
    full.accessGroupsHidden = 3;
    LibraryDocNode locked = plain;
    locked.locked = true;
    LibraryDocNode lockedNamed = full;
    lockedNamed.locked = true;
    lockedNamed.ownerName = QStringLiteral("Mia");
    LibrarySectionNode section;
    section.id = QStringLiteral("section:drafts");
    section.title = QStringLiteral("Drafts");

    TreeLevel level;
    for (const LibraryNodeRef& node : {LibraryNodeRef(plain), LibraryNodeRef(full), LibraryNodeRef(locked),
                                       LibraryNodeRef(lockedNamed), LibraryNodeRef(section)}) {
        JsonWriter out;
        node->writeJson(out);
        EXPECT_EQ(out.take().toStdString(), node->toJson().dump()) << node->toJson().dump();
        level.items.append(node);
    }

    // The cached level is the object built whole, and reads back to the same rows.
    for (const std::optional<QString>& cursor : {std::optional<QString>(), std::optional<QString>(QStringLiteral("50"))}) {
        level.nextCursor = cursor;
        LibraryLevels levels;
        levels.insert(QStringLiteral("root:wiki"), level);
        levels.insert(QStringLiteral("p:empty"), TreeLevel{});
        const QMap<QString, QString> encoded = encodeLibraryLevels(levels);
        Json whole = Json::object();
        whole["items"] = Json::array();
        for (const LibraryNodeRef& node : level.items)
            whole["items"].push_back(node->toJson());
        whole["next_cursor"] = cursor ? Json(cursor->toStdString()) : Json();
        EXPECT_EQ(encoded.value(QStringLiteral("root:wiki")).toStdString(), whole.dump());
        EXPECT_EQ(encoded.value(QStringLiteral("p:empty")), QStringLiteral(R"({"items":[],"next_cursor":null})"));
        const std::optional<TreeLevel> back = decodeLibraryLevel(encoded.value(QStringLiteral("root:wiki")));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->items, level.items);
        EXPECT_EQ(back->nextCursor, cursor);
    }
}

TEST(LibraryRecords, PageEnvelopeSkipsWhatItCannotRead)
{
    const LibraryPage page = LibraryPage::fromJson(libraryJson(
        R"({"items":[3,{"node":"section","id":"section:pinned"},"x",{"id":"p1","access_groups_hidden":"many"}],
            "next_cursor":"c2"})"));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].id(), QStringLiteral("section:pinned"));
    EXPECT_EQ(page.nextCursor, QStringLiteral("c2"));
    EXPECT_EQ(page.labels, std::nullopt);

    const LibraryPage labelled =
        LibraryPage::fromJson(libraryJson(R"({"items":"nope","labels":[{"label":"Finance"},{"label":3},"x",{"label":"Ops"}]})"));
    EXPECT_TRUE(labelled.items.isEmpty());
    EXPECT_EQ(labelled.nextCursor, std::nullopt);
    EXPECT_EQ(labelled.labels, (QStringList{QStringLiteral("Finance"), QStringLiteral("Ops")}));
}

TEST(LibraryRecords, LensNamesAndParse)
{
    EXPECT_EQ(libraryLensParse(QStringLiteral("trash")), LibraryLens::trash);
    EXPECT_EQ(libraryLensParse(QStringLiteral("Trash")), LibraryLens::wiki);
    EXPECT_EQ(libraryLensParse(std::nullopt), LibraryLens::wiki);
    for (LibraryLens lens : {LibraryLens::wiki, LibraryLens::mine, LibraryLens::source, LibraryLens::archive,
                             LibraryLens::trash})
        EXPECT_EQ(libraryLensParse(libraryLensName(lens)), lens);
}

TEST(LibraryRecords, ClassificationBodiesSimilarPagesAndOrganise)
{
    EXPECT_EQ(DocumentClassification::labelOnly(std::nullopt).toBody().dump(), R"({"label":null})");
    EXPECT_EQ(DocumentClassification::kindAndRole(std::nullopt, std::nullopt).toBody().dump(),
              R"({"kind":null,"role":null})");
    EXPECT_EQ(DocumentClassification::lifecycleOnly(QStringLiteral("working")).toBody().dump(),
              R"({"lifecycle":"working"})");

    const SimilarDocument similar =
        SimilarDocument::fromJson(libraryJson(R"({"document_id":17,"title":null,"settled":"merge","likely":true})"));
    EXPECT_EQ(similar.documentId, QStringLiteral("17"));
    EXPECT_EQ(similar.title, QStringLiteral("Untitled"));
    EXPECT_EQ(similar.settled, std::nullopt);
    EXPECT_TRUE(similar.likely);
    EXPECT_FALSE(similar.archived);
    EXPECT_EQ(SimilarDocument::fromJson(libraryJson(R"({"settled":"keep_both"})")).settled, QStringLiteral("keep_both"));

    const OrganiseStart quiet = OrganiseStart::fromJson(libraryJson(R"({"room_id":"","message":null})"));
    EXPECT_FALSE(quiet.started);
    EXPECT_EQ(quiet.roomId, std::nullopt);
    EXPECT_EQ(quiet.message, QString());

    const DisclosureRequired refusal(QString(), 3);
    EXPECT_EQ(refusal.message(), QStringLiteral("This would let more people read it."));
    EXPECT_EQ(refusal.toString(), QStringLiteral("DisclosureRequired(3): This would let more people read it."));
}

} // namespace
} // namespace tolvik
