// Contact requests as the backend and the cache hold them: a request reads or is refused with
// std::invalid_argument, and a trip through the cache gives back the same request and fields.
#include "support/fuzz_support.h"

#include "models/contacts/contact_request.h"

#include <stdexcept>

namespace {

void readContactRequest(const tolvik::Json& value)
{
    using namespace tolvik;
    try {
        const ContactRequest request = ContactRequest::fromJson(value);
        const ContactRequest again = ContactRequest::fromJson(request.toJson());
        if (!(again == request) || again.id() != request.id() || again.status() != request.status()
            || again.fromDisplayName() != request.fromDisplayName() || again.createdAt() != request.createdAt())
            fuzz::fail("a request reads back as itself", request.id());
        if (request.id().isEmpty() && !value.is_object())
            fuzz::fail("only an object reads as a request", request.id());
    } catch (const std::invalid_argument&) {
        // A malformed request is left out of the list.
        return;
    }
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
    readContactRequest(*json);
    if (json->is_array())
        for (const tolvik::Json& item : *json)
            readContactRequest(item);
    return 0;
}
