// The backend's list of meeting apps and meeting links. A list that reads is never empty and its
// entries have ids and names; a link's key is stable, and a link is always the same meeting as itself
// when it has a key.
#include "support/fuzz_support.h"

#include "models/meeting_capture/call_services.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> key = CallServices::meetingKey(link);
    if (key && CallServices::meetingKey(link) != key)
        fuzz::fail("a link keys the same every time", link);
    if (key.has_value() != CallServices::sameMeeting(link, link))
        fuzz::fail("a link with a key is its own meeting", link);
    if (const std::optional<CallService> service = CallServices::browserJoinService(link, CallServices::builtIn())) {
        if (!service->joinInBrowser)
            fuzz::fail("only browser-joining apps answer", link);
    }

    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    if (const std::optional<QList<CallService>> list = CallServices::fromJson(*input)) {
        if (list->isEmpty())
            fuzz::fail("a list that reads is not empty", QString());
        for (const CallService& service : *list)
            service.toHostJson().dump();
    }
    return 0;
}
