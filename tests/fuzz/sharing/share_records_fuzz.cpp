// Sharing answers: a share, its target and sharer, the short "who can open this" summary, group
// shares, the item above and the link state. Only ShareFormatError leaves a strict reader; a
// summary that reads writes back as itself (the local copy relies on it), and the edits the
// sharing controls make keep the summary readable.
#include "support/fuzz_support.h"

#include "models/sharing/share.h"
#include "models/sharing/share_summary.h"

namespace {

void readShareSummary(const tolvik::Json& value)
{
    using namespace tolvik;
    try {
        const ShareSummary summary = ShareSummary::fromJson(value);
        if (!(ShareSummary::fromJson(summary.toJson()) == summary))
            fuzz::fail("a summary reads back as itself", QString::fromStdString(summary.toJson().dump()));
        (void)shareChipLabel(summary);
        for (const ShareAudience& audience : summary.audiences) {
            (void)audienceName(audience);
            const ShareSummary without = withoutAudience(summary, audience.shareId);
            if (without.audiences.size() > summary.audiences.size())
                fuzz::fail("taking an audience away never adds one", audience.shareId);
            const ShareSummary with = withAudience(without, audience);
            if (!(ShareSummary::fromJson(with.toJson()) == with))
                fuzz::fail("an edited summary reads back as itself", audience.shareId);
        }
        const ShareSummary closed = onlyOwner(summary);
        if (!(ShareSummary::fromJson(closed.toJson()) == closed))
            fuzz::fail("an owner-only summary reads back as itself", summary.resourceId);
    } catch (const ShareFormatError&) {
        // A malformed summary leaves the chip as it was.
        return;
    }
}

// Runs one strict reader: it reads, or refuses with ShareFormatError.
template<typename Read>
void readShareStrictly(Read read)
{
    try {
        read();
    } catch (const tolvik::ShareFormatError&) {
        // The row or answer is skipped.
        return;
    }
}

void readShare(const tolvik::Json& value)
{
    using namespace tolvik;
    readShareStrictly([&] { (void)Share::fromJson(value).toJson(); });
    readShareStrictly([&] { (void)AboveItem::fromJson(value); });
    readShareStrictly([&] { (void)LinkShareState::fromJson(value); });
    readShareStrictly([&] { (void)AccessSuggestionResult::fromJson(value); });
    readShareStrictly([&] { (void)ShareTargetInfo::fromJson(value); });
    readShareStrictly([&] { (void)SharerInfo::fromJson(value); });
    // Never fails.
    for (const GroupShare& group : parseGroupShares(value))
        (void)group;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    readShareSummary(*json);
    readShare(*json);
    if (json->is_object())
        for (const char* key : {"data", "shares", "items"})
            if (const auto found = json->find(key); found != json->end()) {
                readShareSummary(*found);
                readShare(*found);
                if (found->is_array())
                    for (const tolvik::Json& item : *found)
                        readShare(item);
            }
    return 0;
}
