// Community posts, Pulse pages, comment pages, cached Pulse rows and "community.post" event data.
// Reading refuses only with the record and format errors; a post or entry written back reads back
// the same, key for key; a cached row never fails the read; event data never throws.
#include "support/fuzz_support.h"

#include "database/community/community_cache_helper.h"
#include "models/common/record_json.h"
#include "models/community/community_post.h"
#include "models/community/content_comment.h"
#include "models/community/pulse_entry.h"
#include "services/backend/backend_json_client.h"
#include "services/community/community_service.h"

#include <limits>

namespace {

void communityFuzzPost(const tolvik::CommunityPost& post, const tolvik::Json& input)
{
    const tolvik::Json form = post.toJson();
    const tolvik::CommunityPost back = tolvik::CommunityPost::fromJson(form);
    if (!(back == post) || back.toJson() != form)
        tolvik::fuzz::fail("a post written back reads back the same", QString::fromStdString(input.dump()));
    (void)post.fundingProgress();
    (void)post.fundingProgressDisplay();
    (void)post.missionPriceDisplay();
    (void)post.bountyRewardDisplay();
    (void)post.timeAgo();
}

void communityFuzzEntry(const tolvik::PulseEntry& entry, const tolvik::Json& input)
{
    if (entry.post)
        communityFuzzPost(*entry.post, input);
    const std::optional<tolvik::PulseEntry> back = tolvik::PulseEntry::fromJson(entry.toJson());
    if (!back || !(*back == entry))
        tolvik::fuzz::fail("an entry written back reads back the same", QString::fromStdString(input.dump()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<tolvik::PulseEntry> cached = tolvik::CommunityCacheHelper::entryFromRow(text))
        communityFuzzEntry(*cached, Json(text.toStdString()));

    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    (void)tolvik::CommunityPostEvent::fromJson(*input);
    try {
        communityFuzzPost(tolvik::CommunityPost::fromJson(*input), *input);
    } catch (const tolvik::RecordFormatError&) {
    }
    try {
        for (const tolvik::PulseEntry& entry : tolvik::CommunityService::pulsePageFrom(*input).items)
            communityFuzzEntry(entry, *input);
    } catch (const tolvik::JsonFormatError&) {
    } catch (const tolvik::RecordFormatError&) {
    }
    try {
        for (const tolvik::CommunityComment& comment : tolvik::CommunityService::commentPageFrom(*input).items)
            (void)comment.timeAgo();
    } catch (const tolvik::JsonFormatError&) {
    } catch (const tolvik::RecordFormatError&) {
    }
    try {
        (void)tolvik::PulseUpdate::fromJson(*input).toJson();
    } catch (const tolvik::RecordFormatError&) {
    }
    try {
        const tolvik::ContentComment comment = tolvik::ContentComment::fromJson(*input);
        for (const qint64 seconds : {qint64(0), qint64(1'772'000'000), std::numeric_limits<qint64>::max() / 2000000})
            if (comment.timeAgo(tolvik::Instant::fromSeconds(seconds)).isEmpty())
                tolvik::fuzz::fail("a comment always says when", comment.id);
    } catch (const tolvik::RecordFormatError&) {
    }
    return 0;
}
