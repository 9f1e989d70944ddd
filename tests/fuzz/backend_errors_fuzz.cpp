// Refusals the backend answers with: any status, a "Retry-After" header and a body that may be
// JSON, text or neither.
#include "support/fuzz_support.h"

#include "services/backend/backend_error.h"
#include "services/http/http_response.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

// The first two bytes pick the status (100..599), the bytes up to the first newline are the
// "Retry-After" header, the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    tolvik::HttpResponse response;
    response.status = 100 + (data[0] * 256 + data[1]) % 500;
    const QByteArray rest = tolvik::fuzz::bytes(data + 2, size - 2);
    const qsizetype newline = rest.indexOf('\n');
    if (newline >= 0) {
        response.headers.append({QByteArray("Retry-After"), rest.left(newline)});
        response.body = rest.mid(newline + 1);
    } else {
        response.body = rest;
    }
    const tolvik::BackendError error = tolvik::BackendError::fromResponse(response);
    if (error.kind != tolvik::backendErrorKindOfStatus(response.status))
        tolvik::fuzz::fail("the kind follows the status", QString::number(response.status));
    if (error.status != response.status)
        tolvik::fuzz::fail("the status is the answer's", QString::number(response.status));
    if (error.code.isEmpty())
        tolvik::fuzz::fail("a refusal always has a code", QString::fromUtf8(response.body.left(200)));
    if (!error.details.is_object())
        tolvik::fuzz::fail("details are always an object", QString::fromUtf8(response.body.left(200)));
    if (error.retryAfterMs && (*error.retryAfterMs <= 0 || *error.retryAfterMs > 60000))
        tolvik::fuzz::fail("a retry-after lies in (0, 60 s]", QString::number(*error.retryAfterMs));
    return 0;
}
