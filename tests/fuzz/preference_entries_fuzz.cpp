// preferences.json as this computer holds it, damaged or filled with server answers by older
// builds. No retired answer is ever read; a file that parses as an object reads whole as that
// object less the answers, and one read whole with no answer stepped over parses to what was read.
#include "support/fuzz_support.h"

#include "utils/json/json.h"
#include "utils/prefs/preference_entries.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QByteArray bytes = fuzz::bytes(data, size);
    const PreferenceEntries read = readPreferenceEntries(bytes);
    if (!read.values.is_object())
        fuzz::fail("the entries are an object", QString::fromUtf8(bytes));
    for (auto it = read.values.begin(); it != read.values.end(); ++it)
        if (isRetiredAnswerPreference(it.key()))
            fuzz::fail("no retired answer is read", QString::fromStdString(it.key()));
    const std::optional<Json> parsed = parseJson(QByteArrayView(bytes));
    if (parsed && parsed->is_object()) {
        Json expected = Json::object();
        for (auto it = parsed->begin(); it != parsed->end(); ++it)
            if (!isRetiredAnswerPreference(it.key()))
                expected[it.key()] = it.value();
        if (!read.whole)
            fuzz::fail("a file that parses as an object reads whole", QString::fromUtf8(bytes));
        if (read.values != expected)
            fuzz::fail("a whole file reads as its object less the answers", QString::fromUtf8(bytes));
    } else if (read.whole && read.unread == 0) {
        fuzz::fail("a file read whole with nothing stepped over parses", QString::fromUtf8(bytes));
    }
    return 0;
}
