#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class MailAttachmentRoutesTest : public ::testing::Test
{
protected:
    MailAttachmentRoutesTest()
    {
        Json row{{"id", "mail-1"},
                 {"room_id", roomId.toStdString()},
                 {"content", "See attached"},
                 {"mail_attachments", Json::array({Json{{"filename", "report.pdf"},
                                                        {"mime_type", "application/pdf"},
                                                        {"provider_attachment_id", "att/1"}}})}};
        server->store().insertMessage(roomId, row, alice.userId, QString(), 1);
        devbackend::StoredObject object;
        object.ownerId = alice.userId;
        object.data = QByteArray("%PDF-bytes");
        server->store().putObject(QStringLiteral("mail-attachments"), QStringLiteral("mail-1/att/1"), object);
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"));
    DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"));
    QString roomId = server->createRoom(QStringLiteral("group"), QStringLiteral("Mail"), QString(), alice.userId,
                                        {alice.userId});
    const QString path = QStringLiteral("/api/v1/mail/chat-messages/mail-1/attachments/att%2F1");
};

TEST_F(MailAttachmentRoutesTest, ServesBytesOnlyToSignedInMembers)
{
    const HttpResult ok = http.get(path, alice.accessToken);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    EXPECT_EQ(ok.body, QByteArray("%PDF-bytes"));
    EXPECT_EQ(ok.header("content-type"), QByteArray("application/pdf"));

    EXPECT_EQ(http.get(path).status, 401);
    EXPECT_EQ(http.get(path, QStringLiteral("not-a-token")).status, 401);
    EXPECT_EQ(http.get(path, bob.accessToken).status, 404); // not in the room
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/mail/chat-messages/mail-1/attachments/att2"), alice.accessToken).status, 404);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/mail/chat-messages/nope/attachments/att%2F1"), alice.accessToken).status, 404);
}

} // namespace tolvik::test
