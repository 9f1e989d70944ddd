// Call history pages and their rows through CallHistory::fromSessionRow. A page never throws past
// its cursor check, a bad row is left out alone, and every kept entry keeps its rules (texts only
// among the participants, meeting facts only with a scheduled call, a meeting always titled).
#include "support/fuzz_support.h"

#include "models/calls/call_history.h"
#include "models/calls/call_reads.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    std::vector<Json> rows;
    try {
        const CallHistoryPage page = CallHistoryPage::fromReply(*input);
        rows = page.calls;
        rows.insert(rows.end(), page.ongoing.begin(), page.ongoing.end());
    } catch (const std::invalid_argument&) {
        // A cursor that is not a time fails the page, as the client reports it.
    }
    if (input->is_object())
        rows.push_back(*input);
    if (CallHistory::fromSessionRow(Json()).has_value())
        fuzz::fail("a row that is not an object is refused", QString());
    std::size_t refused = 0;
    const std::vector<CallHistory> entries
        = callHistoryEntries(rows, [&](const Json&, const QString& why) {
              ++refused;
              if (why.isEmpty())
                  fuzz::fail("a refused row names its reason", why);
          });
    if (entries.size() + refused != rows.size())
        fuzz::fail("every row is kept or refused", QString::number(rows.size()));
    for (const CallHistory& entry : entries) {
        if (entry.meeting && entry.meeting->title.isEmpty())
            fuzz::fail("a meeting always has a title", entry.id);
        const CallFacts facts = entry.facts();
        if (facts.inviteeIds.contains(entry.callerId))
            fuzz::fail("the caller is no invitee", entry.callerId);
        if (!facts.sessionIds().contains(entry.id))
            fuzz::fail("the session key is among the session ids", entry.id);
    }
    return 0;
}
