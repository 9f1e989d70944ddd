// Computer entries and enrolment answers as the backend sends them, read leniently: nothing
// throws; a hint without a command never comes with an empty message; an enrolment status reads
// only with a code id; a fallback install line holds nothing but the plain code it was made for.
#include "support/fuzz_support.h"

#include "models/computers/computer_entry.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

void computerFuzzEntry(const tolvik::Json& value)
{
    using namespace tolvik;
    (void)canUseComputer(value);
    (void)canAdministerComputer(value);
    (void)computerConnectionText(value);
    if (const std::optional<ConnectionHint> hint = computerConnectionHint(value)) {
        if (hint->message.isEmpty())
            fuzz::fail("a hint without a message", QString());
        if (JsonRead::text(value, "location") == QLatin1String("cloud"))
            fuzz::fail("a hint for a cloud computer", hint->message);
    }
    (void)hostOlderThanSelfUpdating(JsonRead::text(value, "host_version"));
    if (const Json* update = JsonRead::object(value, "pending_update"))
        (void)pendingUpdateText(*update);
}

void computerFuzzEnrolment(const tolvik::Json& value)
{
    using namespace tolvik;
    if (const std::optional<EnrollmentStatus> status = EnrollmentStatus::fromJson(value)) {
        if (status->codeId.isEmpty())
            fuzz::fail("a status without a code id", QString());
        (void)status->settled(Instant::fromSeconds(1798588800));
        if (status->expiresAt)
            (void)enrollmentExpiryText(*status->expiresAt);
    }
    const QString code = JsonRead::text(value, "code").value_or(QString());
    const QString backend = JsonRead::text(value, "backend").value_or(QStringLiteral("https://api.example.com"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const std::optional<QString>& line : {fallbackInstallCommand(backend, code), fallbackWindowsInstallCommand(backend, code)}) {
        if (line && !plain.match(code).hasMatch())
            fuzz::fail("an install line for a code that is not plain", code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    computerFuzzEntry(*json);
    computerFuzzEnrolment(*json);
    if (json->is_array()) {
        for (const tolvik::Json& item : *json) {
            computerFuzzEntry(item);
            computerFuzzEnrolment(item);
        }
    }
    return 0;
}
