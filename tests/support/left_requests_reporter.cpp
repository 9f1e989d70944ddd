#include "support/left_requests_reporter.h"

#include "services/http/http_transport.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>

namespace tolvik::test {

namespace {

class LeftRequestsReporter : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (HttpTransport::requestsInFlight() == 0 || !QCoreApplication::instance())
            return;
        if (pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 500))
            return;
        const QString names = HttpTransport::requestsInFlightNames().join(QStringLiteral(", "));
        if (reported_.contains(names))
            return;
        reported_.insert(names);
        qWarning("%s.%s left requests in flight: %s", info.test_suite_name(), info.name(), qPrintable(names));
    }

    QSet<QString> reported_;
};

} // namespace

void reportLeftRequests()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftRequestsReporter);
}

} // namespace tolvik::test
