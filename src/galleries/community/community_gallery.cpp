#include "galleries/community/community_gallery.h"

#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/community/community_create_post_sheet.h"
#include "screens/community/community_post_comments.h"
#include "screens/community/community_post_reader.h"
#include "screens/dashboard/pulse_screen.h"
#include "widgets/community/community_post_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char kGalleryTeam[] = "t-acme";

// The fixtures' "now": every age on show is told against it.
constexpr Instant kCommunityGalleryNow = Instant::fromSeconds(1798794000); // 2027-01-01 09:00 UTC

Instant communityGalleryAgo(qint64 minutes)
{
    return kCommunityGalleryNow.plusMillis(-minutes * 60 * 1000);
}

CommunityPost communityGalleryPost(const char* id, CommunityPostType type, const char* title, const char* body,
                                   const char* author, qint64 minutesAgo)
{
    CommunityPost post;
    post.id = QString::fromLatin1(id);
    post.userId = QStringLiteral("u-") + QString::fromLatin1(author).toLower();
    post.postType = type;
    post.title = QString::fromUtf8(title);
    post.body = QString::fromUtf8(body);
    post.authorDisplayName = QString::fromUtf8(author);
    post.createdAt = communityGalleryAgo(minutesAgo);
    post.updatedAt = post.createdAt;
    post.teamId = QString::fromLatin1(kGalleryTeam);
    return post;
}

QList<CommunityPost> communityGalleryPosts()
{
    CommunityPost launch = communityGalleryPost(
        "p1", CommunityPostType::announcement, "The new plans go live on Monday",
        "Pricing, the onboarding checklist and the help pages all ship together. Thanks to everyone who tested the "
        "flows last week; the notes are in the launch room.",
        "Noor", 42);
    launch.tags = {QStringLiteral("launch"), QStringLiteral("pricing")};
    launch.likeCount = 12;
    launch.commentCount = 4;
    launch.isLikedByMe = true;
    CommunityPost bounty = communityGalleryPost("p2", CommunityPostType::bounty, "Find the flaky export test",
                                                "It fails one run in ten on the nightly build.", "Ada", 180);
    bounty.bountyCurrency = QStringLiteral("influence");
    bounty.bountyAmount = 25;
    bounty.bountyStatus = BountyStatus::open;
    bounty.boostCount = 3;
    bounty.tags = {QStringLiteral("_sample"), QStringLiteral("qa")};
    CommunityPost project = communityGalleryPost("p3", CommunityPostType::project, "A shared design library",
                                                 "Fund the first pass of tokens and components.", "Bo", 60 * 26);
    project.fundingGoalCurrency = QStringLiteral("credits");
    project.fundingGoalAmount = 1000;
    project.fundingCurrentAmount = 999;
    project.teamId = QStringLiteral("g-design");
    project.taskId = QStringLiteral("task-1");
    return {launch, bounty, project};
}

PulseEntry communityGalleryUpdate(const char* id, const char* source, const char* room, const char* title,
                                  const char* summary, qint64 replies, qint64 minutesAgo)
{
    PulseEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.kind = PulseKind::market;
    entry.at = communityGalleryAgo(minutesAgo);
    PulseUpdate update;
    update.messageId = QStringLiteral("m-") + entry.id;
    update.roomId = QStringLiteral("r-product");
    if (room)
        update.roomName = QString::fromUtf8(room);
    update.sourceName = QString::fromUtf8(source);
    update.title = QString::fromUtf8(title);
    update.summary = QString::fromUtf8(summary);
    update.url = QStringLiteral("https://example.com/digest");
    update.replies = replies;
    entry.update = update;
    return entry;
}

QList<PulseEntry> communityGalleryEntries()
{
    QList<PulseEntry> entries;
    const QList<CommunityPost> posts = communityGalleryPosts();
    entries << PulseEntry::forPost(posts[0]);
    entries << communityGalleryUpdate("update:1", "Digest", "Product", "Three teams moved to weekly planning",
                                      "A short read on what changed after a month of weekly cycles, and what did not.",
                                      1, 95);
    entries << PulseEntry::forPost(posts[1]);
    entries << communityGalleryUpdate("update:2", "Changelog", nullptr, "Search now finds files by their contents",
                                      "Indexing runs in the background; large folders take a few minutes.", 0, 300);
    entries << PulseEntry::forPost(posts[2]);
    for (PulseEntry& entry : entries) {
        if (entry.post)
            entry.kind = PulseKind::company;
    }
    return entries;
}

// A window container with a workspace, its audiences and gamification.
class CommunityGalleryState
{
public:
    CommunityGalleryState()
    {
        CommunityWorkspace workspace;
        workspace.name = QStringLiteral("Acme");
        workspace.personal = false;
        workspace.teamId = QString::fromLatin1(kGalleryTeam);
        const QList<PostAudience> audiences{
            {QString::fromLatin1(kGalleryTeam), QStringLiteral("Acme"), QStringLiteral("Everyone in Acme can read this"),
             QStringLiteral("24 members")},
            {QStringLiteral("g-design"), QStringLiteral("Design"), QStringLiteral("Only Design can read this"), std::nullopt},
            {std::nullopt, QStringLiteral("The Vandry"), QStringLiteral("Everyone on Tolvik can read this"), std::nullopt}};
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-ada"))),
                      isGamificationAvailableProvider.overrideWithValue(true),
                      communityWorkspaceProvider.overrideWithValue(workspace),
                      pulseAudiencesProvider.overrideWithValue(audiences),
                  });
    }
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

class CommunityCardsGallery final : public QWidget
{
public:
    CommunityCardsGallery()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        const QList<CommunityPost> posts = communityGalleryPosts();
        column->addWidget(new CommunityPostCard({posts[0], QStringLiteral("Acme"), false, true, kCommunityGalleryNow}));
        column->addWidget(new CommunityPostCard({posts[1], QStringLiteral("Acme"), false, true, kCommunityGalleryNow}));
        column->addWidget(new CommunityPostCard({posts[2], QStringLiteral("Design"), true, true, kCommunityGalleryNow}));
        column->addStretch(1);
        resize(560, 760);
    }
};

class CommunityReaderGallery final : public QWidget
{
public:
    CommunityReaderGallery()
    {
        CommunityPost post = communityGalleryPosts()[1];
        post.userId = QStringLiteral("u-ada");
        post.bountyStatus = BountyStatus::claimed;
        post.commentCount = 3;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* reader = new CommunityPostReader(*_fixture.state, post, QString::fromLatin1(kGalleryTeam));
        reader->setFixedNowForFixtures(kCommunityGalleryNow);
        column->addWidget(reader);
        CommunityComment first;
        first.id = QStringLiteral("c1");
        first.userId = QStringLiteral("u-bo");
        first.body = QStringLiteral("I can reproduce it with the cache turned off.");
        first.authorDisplayName = QStringLiteral("Bo");
        first.createdAt = communityGalleryAgo(30);
        CommunityComment reply = first;
        reply.id = QStringLiteral("c2");
        reply.userId = QStringLiteral("u-ada");
        reply.parentCommentId = QStringLiteral("c1");
        reply.authorDisplayName = QStringLiteral("Ada");
        reply.body = QStringLiteral("That matches the nightly logs.");
        reply.createdAt = communityGalleryAgo(12);
        CommunityComment gone = first;
        gone.id = QStringLiteral("c3");
        gone.userId = QStringLiteral("u-ada");
        gone.authorDisplayName = QStringLiteral("Ada");
        gone.body = QStringLiteral("[deleted]");
        gone.isDeleted = true;
        reader->comments()->showFirstPage({first, reply, gone}, QStringLiteral("more"));
        resize(900, 760);
    }

private:
    CommunityGalleryState _fixture;
};

class CommunityCreateGallery final : public QWidget
{
public:
    CommunityCreateGallery()
    {
        _fixture.state->read(communityPostDraftProvider)
            .setState(CommunityPostDraftText{QStringLiteral("Who wants to pair on the export bug?"), QString()});
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        auto* sheet = new CommunityCreatePostSheet(*_fixture.state, _fixture.state->read(pulseAudiencesProvider).state());
        sheet->pickType(CommunityPostType::bounty);
        column->addWidget(sheet);
        column->addStretch(1);
        resize(640, 860);
    }

private:
    CommunityGalleryState _fixture;
};

class PulseGallery final : public QWidget
{
public:
    explicit PulseGallery(const QString& look)
    {
        const bool narrow = look == QLatin1String("narrow");
        QString entryId;
        if (look == QLatin1String("update"))
            entryId = QStringLiteral("update:1");
        else if (look == QLatin1String("gone"))
            entryId = QStringLiteral("update:missing");
        else if (look == QLatin1String("compose"))
            entryId = QStringLiteral("new");
        resize(narrow ? 420 : 1200, 800);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new PulseScreen(*_fixture.state, entryId, this);
        screen->setFixedNowForFixtures(kCommunityGalleryNow);
        column->addWidget(screen);
        AllCommunityNotifier& feed = _fixture.state->read(communityFeedProvider(QString::fromLatin1(kGalleryTeam)));
        feed.showFirstPage({communityGalleryEntries(), std::nullopt});
    }

private:
    CommunityGalleryState _fixture;
};

} // namespace

void addCommunityGalleries(const std::function<void(const QString&, std::function<std::unique_ptr<QWidget>()>)>& add)
{
    add(QStringLiteral("community.card"), [] { return std::make_unique<CommunityCardsGallery>(); });
    add(QStringLiteral("community.reader"), [] { return std::make_unique<CommunityReaderGallery>(); });
    add(QStringLiteral("community.create"), [] { return std::make_unique<CommunityCreateGallery>(); });
    add(QStringLiteral("dashboard.pulse"), [] { return std::make_unique<PulseGallery>(QString()); });
    for (const char* look : {"narrow", "update", "gone", "compose"}) {
        add(QStringLiteral("dashboard.pulse.") + QString::fromLatin1(look),
            [look] { return std::make_unique<PulseGallery>(QString::fromLatin1(look)); });
    }
}

} // namespace tolvik
