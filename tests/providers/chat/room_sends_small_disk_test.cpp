#include "providers/chat/sends/room_sends.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_account_outbox.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/small_disk.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tolvik {
namespace {

// The account's files on a real small disk: a tmpfs of its own, which the test program finds
// running again as a child in a private mount namespace (SmallDiskRun).
ChatHolderSetup roomSendsSmallDiskSetup()
{
    ChatHolderSetup setup;
    setup.dataRoot = test::SmallDiskRun::folder();
    return setup;
}

class RoomSendsOnASmallDisk : public ChatHolderFixture
{
protected:
    RoomSendsOnASmallDisk()
        : ChatHolderFixture(roomSendsSmallDiskSetup())
    {
    }

    // How often the stand-in holds `text` in the room.
    int storedTimes(const QString& text)
    {
        int count = 0;
        for (const Json& row : backend->store().roomMessages(roomId, 0, 0, 500, true))
            count += QString::fromStdString(row.value("content", std::string())) == text ? 1 : 0;
        return count;
    }
};

} // namespace

// Sends typed with the service away once the disk is full: each is either kept (queued, and sent
// once when the service is back) or handed back to the composer and told, never cleared and lost.
TEST_F(RoomSendsOnASmallDisk, SendsOnAFullDiskAreKeptOrHandedBackAndTheKeptOnesLandOnceThereIsRoom)
{
    const QString folder = test::SmallDiskRun::folder();
    if (folder.isEmpty()) {
        const test::SmallDiskRun run(8 * 1024 * 1024, QStringLiteral("RoomSendsOnASmallDisk.*"));
        if (!run.ran())
            GTEST_SKIP() << "no small file system here: " << run.why().toStdString();
        EXPECT_TRUE(run.passed()) << run.output().toStdString();
        return;
    }
    ChatHolderProbe& notifier = signedInHolder();
    ASSERT_TRUE(notifier.accountOutbox().outbox());
    ValueNotifier<int>& told = scope->read(unsavedSendsProvider);
    auto& handedBack = scope->read(externalComposeRequestProvider);
    transport.lookupFails = true;
    // Queued while the disk still had room.
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("typed before the disk filled %1").arg(i);
        ASSERT_TRUE(test::waitForTask(notifier.actions().sends().sendMessage(text, MessageType::text)));
        kept << text;
    }
    ASSERT_TRUE(test::SmallDisk::fillFolder(folder));

    // Until the disk has refused a few: a queue file or a log with room left keeps the first ones.
    QStringList givenBack;
    for (int i = 0; i < 400 && givenBack.size() < 3; ++i) {
        const QString text = QStringLiteral("typed on a full disk %1").arg(i);
        const std::optional<QString> id = test::waitForTask(notifier.actions().sends().sendMessage(text, MessageType::text));
        (id ? kept : givenBack) << text;
    }
    ASSERT_EQ(givenBack.size(), 3) << "the full disk kept " << kept.size() - 3 << " sends";
    EXPECT_GE(told.state(), 1) << "nobody was told the disk refused a send";
    ASSERT_TRUE(handedBack.state());
    EXPECT_EQ(handedBack.state()->roomId, roomId);
    EXPECT_TRUE(handedBack.state()->givenBack);
    EXPECT_EQ(handedBack.state()->content, givenBack.join(QLatin1Char('\n'))) << "each refused text, in the order typed";
    for (const ChatMessage& shown : messages().state().messages)
        EXPECT_FALSE(givenBack.contains(shown.content)) << "a send kept nowhere left the room: " << shown.content.toStdString();

    // Room again and the service back: what was kept goes out once, what was handed back never.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/.filler")));
    transport.lookupFails = false;
    notifier.accountOutbox().onConnectivity(false, true);
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const QString& text : kept)
            if (storedTimes(text) == 0)
                return false;
        return true;
    })) << kept.size() << " kept sends did not all land";
    quiesce();
    for (const QString& text : kept)
        EXPECT_EQ(storedTimes(text), 1) << text.toStdString();
    for (const QString& text : givenBack)
        EXPECT_EQ(storedTimes(text), 0) << text.toStdString();
}

} // namespace tolvik
