// JSON text as every reader of the backend's bodies gets it: parseJson must give exactly what the
// library's own parser gives, value, key order and number kinds, and refuse what it refuses.
#include "support/fuzz_support.h"

#include "utils/json/json.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const std::optional<tolvik::Json> ours = tolvik::parseJson(QByteArrayView(text, qsizetype(size)));
    const tolvik::Json theirs = tolvik::Json::parse(text, text + size, nullptr, /*allow_exceptions=*/false);
    if (ours.has_value() == theirs.is_discarded())
        tolvik::fuzz::fail("parseJson accepts exactly what the library accepts", QString::fromUtf8(text, qsizetype(size)));
    if (ours && (*ours != theirs || ours->dump() != theirs.dump()))
        tolvik::fuzz::fail("parseJson reads the library's value", QString::fromUtf8(text, qsizetype(size)));
    return 0;
}
