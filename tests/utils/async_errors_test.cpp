#include "utils/async/async_errors.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace tolvik {
namespace {

class RefusalForErrorsTest : public std::runtime_error
{
public:
    RefusalForErrorsTest(int status, const char* text) : std::runtime_error(text), status(status) {}
    int status;
};

} // namespace

TEST(FailureAs, ReadsAStoredFailureAsItsKindWithoutSlicing)
{
    const std::exception_ptr refusal = std::make_exception_ptr(RefusalForErrorsTest(409, "taken"));
    const std::exception_ptr timeout = std::make_exception_ptr(TimeoutError(500));
    const std::exception_ptr foreign = std::make_exception_ptr(42);

    ASSERT_NE(failureAs<RefusalForErrorsTest>(refusal), nullptr);
    EXPECT_EQ(failureAs<RefusalForErrorsTest>(refusal)->status, 409);
    // Read through its base it keeps its own text, and it is the one object `refusal` holds.
    ASSERT_NE(failureAs<std::exception>(refusal), nullptr);
    EXPECT_STREQ(failureAs<std::exception>(refusal)->what(), "taken");
    EXPECT_EQ(static_cast<const std::exception*>(failureAs<RefusalForErrorsTest>(refusal)),
              failureAs<std::exception>(refusal));

    EXPECT_EQ(failureAs<RefusalForErrorsTest>(timeout), nullptr);
    EXPECT_EQ(failureAs<std::exception>(foreign), nullptr);
    EXPECT_EQ(failureAs<std::exception>(std::exception_ptr()), nullptr);

    EXPECT_EQ(exceptionText(refusal), QStringLiteral("taken"));
    EXPECT_EQ(exceptionText(foreign), QStringLiteral("unknown error"));
    EXPECT_EQ(exceptionText(std::exception_ptr()), QStringLiteral("unknown error"));
    // A caller's own words stand only where the failure has none.
    EXPECT_EQ(exceptionText(refusal, QStringLiteral("Unknown error")), QStringLiteral("taken"));
    EXPECT_EQ(exceptionText(foreign, QStringLiteral("Unknown error")), QStringLiteral("Unknown error"));
    EXPECT_EQ(exceptionText(std::exception_ptr(), QStringLiteral("unknown failure")), QStringLiteral("unknown failure"));
}

} // namespace tolvik
