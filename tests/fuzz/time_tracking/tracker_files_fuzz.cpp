// The tracker's own files: a block's JSON, "queue.json" and "details.json". Reading never
// throws, and what is read writes a text that reads back to the same text.
#include "support/fuzz_support.h"

#include "models/time_tracking/tracker_blocks.h"
#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));

    TrackerQueue queue;
    queue.load(text);
    queue.closeLeftOpen();
    const QByteArray queueText = queue.encode();
    TrackerQueue again;
    again.load(queueText);
    if (again.encode() != queueText)
        fuzz::fail("a queue file reads back as itself", QString::fromUtf8(queueText));
    (void)queue.take(Instant::fromSeconds(1735689600));

    TrackerLocalDetails details;
    details.load(text);
    const QByteArray detailsText = details.encode();
    TrackerLocalDetails detailsAgain;
    detailsAgain.load(detailsText);
    if (detailsAgain.encode() != detailsText)
        fuzz::fail("a details file reads back as itself", QString::fromUtf8(detailsText));
    (void)details.windowsWithin(std::nullopt, std::nullopt);
    (void)details.recentDomains();
    details.prune(Instant::fromSeconds(1735689600));

    if (const std::optional<Json> json = fuzz::json(data, size)) {
        if (const std::optional<TrackerBlock> block = TrackerBlock::fromJson(*json)) {
            const Json written = block->toJson();
            const std::optional<TrackerBlock> back = TrackerBlock::fromJson(written);
            if (!back || back->toJson() != written)
                fuzz::fail("a block reads back as itself", QString::fromStdString(written.dump()));
            (void)TrackerQueue::remainderOf(*block, block->startedAt.plusMicros(1000000));
        }
        if (const std::optional<TrackerResource> resource = TrackerResource::fromJson(*json)) {
            if (TrackerResource::fromJson(resource->toJson()) != resource)
                fuzz::fail("a resource reads back as itself", resource->key());
            (void)resource->toWire(QStringLiteral("primary"));
            (void)resource->state();
        }
    }
    return 0;
}
