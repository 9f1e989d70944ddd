#include "services/auth_http/send_withheld_exception.h"

#include <gtest/gtest.h>

#include <QString>

namespace tolvik {

TEST(ChatSendErrors, TextForms)
{
    EXPECT_STREQ(NotSignedInException().what(), "NotSignedInException: not signed in");
    EXPECT_STREQ(SendWithheldException().what(), "SendWithheldException: the message may not be sent now");
    EXPECT_STREQ(AccountChangedException().what(), "AccountChangedException: another account is signed in");
    EXPECT_STREQ(OutboxUnreadableException().what(), "OutboxUnreadableException: the saved queue could not be read");

    const BackendHttpException refused(QStringLiteral("send"), 503, QStringLiteral("{\"detail\":\"busy\"}"), 1500);
    EXPECT_EQ(refused.toString(),
              QStringLiteral("Exception: BackendMessageSource.send failed: HTTP 503 \u2014 {\"detail\":\"busy\"}"));
    EXPECT_EQ(QString::fromUtf8(refused.what()), refused.toString());
    EXPECT_EQ(refused.retryAfterMs(), 1500);

    const BackendHttpException empty(QStringLiteral("fetchPage"), 500, QString());
    EXPECT_EQ(empty.retryAfterMs(), std::nullopt);
    EXPECT_TRUE(empty.toString().endsWith(QStringLiteral(" \u2014 ")));
}

} // namespace tolvik
