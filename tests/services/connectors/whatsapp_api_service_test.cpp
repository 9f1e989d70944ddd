#include "services/backend/api_errors.h"
#include "services/connectors/whatsapp_api_service.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(WhatsAppApiServiceTest, ReadsAnswerEmptyAndChangesRefuseWithoutABridge)
{
    WhatsAppApiService link;
    EXPECT_EQ(test::waitForTask(link.connect()), Json::object());
    EXPECT_EQ(test::waitForTask(link.getStatus()).dump(), R"({"status":"not_initialized"})");
    EXPECT_TRUE(test::waitForTask(link.listChats()).chats.isEmpty());
    EXPECT_EQ(test::waitForTask(link.forceContactResync()), 0);

    // A sync or a disconnect that nobody carries out must not read as done.
    QList<WhatsAppChatSelection> chats{{QStringLiteral("1@s.whatsapp.net"), QStringLiteral("approved"), std::nullopt, false}};
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0)
                test::waitForTask(link.setChatSync(chats, WhatsAppHistoryImport{true, 30}));
            else
                test::waitForTask(link.disconnect());
            ADD_FAILURE() << "call " << call << " succeeded";
        } catch (const WhatsAppUnavailableError& error) {
            EXPECT_EQ(whatsAppFailureText(std::current_exception()),
                      QStringLiteral("WhatsApp sync isn't available on this computer."));
        }
    }
}

TEST(WhatsAppApiServiceTest, FailureTextDropsTheFirstExceptionLead)
{
    EXPECT_EQ(whatsAppFailureText(std::make_exception_ptr(ApiError(QStringLiteral("bridge down")))),
              QStringLiteral("bridge down"));
    EXPECT_EQ(whatsAppFailureText(std::make_exception_ptr(std::runtime_error("Exception: a Exception: b"))),
              QStringLiteral("a Exception: b"));
}

} // namespace
} // namespace tolvik
