#pragma once

#include "services/auth/process_sign_in.h"
#include "services/auth_http/dio_client.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik::test {

// The token the process-wide account objects speak with, for a test that has a token but no
// sign-in client. Backend clients the test makes itself take the test's source directly.
inline std::shared_ptr<void>& shownProcessTokens()
{
    static std::shared_ptr<void> shown;
    return shown;
}

inline void showProcessTokens(std::function<std::optional<QString>()> tokens)
{
    shownProcessTokens() = process_sign_in::showTokenSource(std::move(tokens));
}

inline void hideProcessTokens()
{
    shownProcessTokens().reset();
}

// The tokens the process shows now (a shown client's, else a shown source's), read at each
// request: for a backend client a test makes outside any session.
inline DioTokens shownDioTokens()
{
    return DioTokens{[] { return process_sign_in::currentToken(); }, [] { return process_sign_in::freshToken(); },
                     [] { return process_sign_in::refresh(); }};
}

// A source shown by one test often reads that test's locals: it never outlives the test.
class ProcessTokensHiddenAfterEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override { hideProcessTokens(); }
};

inline void hideProcessTokensAfterEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessTokensHiddenAfterEachTest);
}

} // namespace tolvik::test
