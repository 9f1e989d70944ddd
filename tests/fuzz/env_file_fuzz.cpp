// The deployment's .env text.
#include "support/fuzz_support.h"

#include "app_bootstrap/startup/env_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList problems;
    const QHash<QString, QString> values = tolvik::parseEnvText(tolvik::fuzz::text(data, size), &problems);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().isEmpty())
            tolvik::fuzz::fail("every assignment names a key", it.value());
    }
    return 0;
}
