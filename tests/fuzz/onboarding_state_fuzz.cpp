// Answers of the onboarding endpoints. Reading refuses only with the format and record errors; a
// record read is written back with the thirteen keys in order and reads back equal.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "services/backend/backend_json_client.h"
#include "services/onboarding/onboarding_service.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> answer = fuzz::json(data, size);
    if (!answer)
        return 0;
    std::optional<OnboardingState> state;
    try {
        state = onboardingStateOfAnswer(*answer);
    } catch (const JsonFormatError&) {
        if (answer->is_object())
            fuzz::fail("only an answer that is not an object is a format error", QString::fromStdString(answer->dump()));
        return 0;
    } catch (const RecordFormatError&) {
        return 0;
    }
    if (!state)
        return 0;
    const Json form = state->toJson();
    if (form.size() != 13)
        fuzz::fail("a record is written with its thirteen keys", QString::fromStdString(answer->dump()));
    const OnboardingState back = OnboardingState::fromJson(form);
    if (!(back == *state) || back.toJson() != form)
        fuzz::fail("a record written back reads back the same", QString::fromStdString(answer->dump()));
    return 0;
}
