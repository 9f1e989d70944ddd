#pragma once

#include "services/analytics/analytics.h"

namespace tolvik {

// Analytics when no service is configured: everything is dropped.
class NoopAnalytics final : public Analytics
{
public:
    using Analytics::capture;
    void capture(const QString&, const Json&) override {}
    bool capturesEvents() const override { return false; }
    void identify(const QString&, const Json&) override {}
    void reset() override {}
    void captureException(const QString&, const QString&, bool) override {}
    [[nodiscard]] QCoro::Task<> flush() override;
};

} // namespace tolvik
