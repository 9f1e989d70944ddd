#include "screens/computers/terminal_upload_queue.h"

#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tolvik {
namespace {

// A session that answers each send when the test says so.
struct QueueRig
{
    QueueRig()
    {
        TerminalUploadQueue::Config config;
        config.send = [this](QByteArray bytes, QString name) -> QCoro::Task<TerminalAttachment> {
            sends.append(name);
            sentBytes.append(bytes);
            pasted.append(QStringLiteral("|sent ") + name);
            Completer<TerminalAttachment> answer;
            pending = answer;
            co_return co_await answer.task();
        };
        config.controlling = [this] { return controlling; };
        config.paste = [this](const QString& text) { pasted.append(text); };
        config.tell = [this](const QString& text) { told.append(text); };
        queue = std::make_unique<TerminalUploadQueue>(std::move(config));
    }

    static TerminalFileOffer offer(const QString& name, qint64 size, int* reads = nullptr)
    {
        return TerminalFileOffer{name, [name, reads]() -> QCoro::Task<QByteArray> {
                                     if (reads)
                                         ++*reads;
                                     co_return name.toUtf8();
                                 },
                                 size};
    }
    void attach(QList<TerminalFileOffer> files) { spawn(queue->attachAll(std::move(files)), "test attach"); }
    void answer(const QString& name)
    {
        std::optional<Completer<TerminalAttachment>> now = std::exchange(pending, std::nullopt);
        ASSERT_TRUE(now);
        now->complete(TerminalAttachment{QStringLiteral("/tmp/") + name, name, QStringLiteral("/tmp/") + name + QStringLiteral(" "), std::nullopt});
        QCoreApplication::processEvents();
    }
    void refuse(const QString& code, const QString& message)
    {
        std::optional<Completer<TerminalAttachment>> now = std::exchange(pending, std::nullopt);
        ASSERT_TRUE(now);
        now->fail(std::make_exception_ptr(BackendApiException(std::nullopt, code, message)));
        QCoreApplication::processEvents();
    }
    const TerminalUpload& at(int i) const { return queue->uploads().at(i); }

    bool controlling = true;
    QStringList sends;
    QList<QByteArray> sentBytes;
    QStringList pasted;
    QStringList told;
    std::optional<Completer<TerminalAttachment>> pending;
    std::unique_ptr<TerminalUploadQueue> queue;
};

constexpr qint64 kMb = 1024 * 1024;

TEST(TerminalUploadQueue, SendsInOrderTypingEachPathBeforeTheNextAndRefusesWhatIsTooLarge)
{
    QueueRig rig;
    rig.attach({QueueRig::offer("one.txt", kMb), QueueRig::offer("big.bin", 11 * kMb), QueueRig::offer("two.txt", 2 * kMb)});
    EXPECT_EQ(rig.told, (QStringList{attachmentTooLarge("big.bin")})) << "one snack bar for the large file";
    ASSERT_EQ(rig.queue->uploads().size(), 2);
    EXPECT_EQ(rig.at(0).state, TerminalUploadState::sending);
    EXPECT_EQ(rig.at(1).state, TerminalUploadState::waiting);
    rig.answer("one.txt");
    rig.answer("two.txt");
    EXPECT_EQ(rig.pasted, (QStringList{"|sent one.txt", "/tmp/one.txt ", "|sent two.txt", "/tmp/two.txt "}))
        << "the first path is typed before the second is sent";
    EXPECT_TRUE(rig.queue->uploads().isEmpty());
    EXPECT_FALSE(rig.queue->pumping());
}

TEST(TerminalUploadQueue, AFailureHoldsBackTheRestUntilDismissedAndRetryReusesTheBytesRead)
{
    QueueRig rig;
    int reads = 0;
    rig.attach({QueueRig::offer("a.txt", 10, &reads), QueueRig::offer("b.txt", 10)});
    rig.refuse(QStringLiteral("unanswered"), QStringLiteral("This computer stopped answering"));
    ASSERT_EQ(rig.queue->uploads().size(), 2);
    EXPECT_EQ(rig.at(0).state, TerminalUploadState::failed);
    EXPECT_EQ(rig.at(0).error, QStringLiteral("This computer stopped answering"));
    EXPECT_TRUE(rig.at(0).retryable);
    EXPECT_EQ(rig.at(1).state, TerminalUploadState::waiting) << "the second waits behind the failure";

    rig.queue->retry(rig.at(0).id);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 1) << "the retry sends the kept bytes";
    EXPECT_EQ(rig.sentBytes.last(), QByteArray("a.txt"));
    rig.refuse(QStringLiteral("too_large"), QStringLiteral("a.txt is larger than 10 MB, the most a terminal accepts."));
    EXPECT_FALSE(rig.at(0).retryable) << "too_large offers no Retry";

    rig.queue->dismiss(rig.at(0).id);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.sends.last(), QStringLiteral("b.txt")) << "dismissing the failure sends the next at once";
    rig.answer("b.txt");
    EXPECT_TRUE(rig.queue->uploads().isEmpty());
}

TEST(TerminalUploadQueue, AFileGoneBeforeSendingFailsAsUnreadableAndAnUnexpectedFailureIsNotLeftSending)
{
    QueueRig rig;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    QList<TerminalFileOffer> offers = terminalFileOffers({path, dir.path()});
    ASSERT_EQ(offers.size(), 1) << "a folder is skipped";
    EXPECT_EQ(offers[0].name, QStringLiteral("notes.txt"));
    EXPECT_EQ(offers[0].size, 5);
    QFile::remove(path);
    rig.attach(offers);
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.queue->uploads().size(), 1);
    EXPECT_EQ(rig.at(0).state, TerminalUploadState::failed);
    EXPECT_EQ(rig.at(0).error, QString::fromLatin1(TerminalUploadQueue::kReadFailed));
    EXPECT_TRUE(rig.at(0).retryable);
    EXPECT_TRUE(rig.sends.isEmpty());

    QueueRig odd;
    odd.attach({QueueRig::offer("c.txt", 1)});
    std::exchange(odd.pending, std::nullopt)->fail(std::make_exception_ptr(std::runtime_error("socket closed")));
    QCoreApplication::processEvents();
    ASSERT_EQ(odd.queue->uploads().size(), 1);
    EXPECT_EQ(odd.at(0).state, TerminalUploadState::failed);
    EXPECT_EQ(odd.at(0).error, QStringLiteral("socket closed"));
    EXPECT_TRUE(odd.at(0).retryable);
    EXPECT_FALSE(odd.queue->pumping());
}

TEST(TerminalUploadQueue, WithoutTheKeyboardNothingIsQueuedAndLosingItMidSendTellsWhereTheFileWent)
{
    QueueRig rig;
    rig.controlling = false;
    rig.attach({QueueRig::offer("a.txt", 1)});
    EXPECT_TRUE(rig.queue->uploads().isEmpty());
    EXPECT_EQ(rig.told, (QStringList{TerminalUploadQueue::kNeedKeyboard}));

    rig.told.clear();
    rig.controlling = true;
    rig.attach({QueueRig::offer("a.txt", 1)});
    rig.controlling = false;
    rig.answer("a.txt");
    EXPECT_EQ(rig.told, (QStringList{"Saved a.txt at /tmp/a.txt"}));
    EXPECT_EQ(rig.pasted, (QStringList{"|sent a.txt"})) << "no path typed without the keyboard";
}

TEST(TerminalUploadQueue, TheServersInsertTextLosesEscapesAndControlsButTab)
{
    const QChar esc(0x1b);
    EXPECT_EQ(terminalSafeInsertText(QStringLiteral("/tmp/a b") + esc + QStringLiteral("[201~\x07\tx\r\nrm -rf ~")),
              QStringLiteral("/tmp/a b[201~\txrm -rf ~"));

    QueueRig rig;
    rig.attach({QueueRig::offer("a.txt", 1)});
    std::exchange(rig.pending, std::nullopt)
        ->complete(TerminalAttachment{QStringLiteral("/p"), QStringLiteral("a.txt"), QStringLiteral("/p") + esc + QStringLiteral("]0;x\x07\n"), std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.pasted.last(), QStringLiteral("/p]0;x"));
}

TEST(TerminalUploadQueue, ANewExecutionEmptiesTheQueueAndAnAnswerForTheOldOneTypesNothing)
{
    QueueRig rig;
    rig.attach({QueueRig::offer("a.txt", 1), QueueRig::offer("b.txt", 1)});
    rig.queue->reset();
    EXPECT_TRUE(rig.queue->uploads().isEmpty());
    rig.answer("a.txt");
    EXPECT_EQ(rig.pasted, (QStringList{"|sent a.txt"}));
    EXPECT_FALSE(rig.queue->pumping());
    rig.attach({QueueRig::offer("c.txt", 1)});
    EXPECT_EQ(rig.sends.last(), QStringLiteral("c.txt"));
}

} // namespace
} // namespace tolvik
