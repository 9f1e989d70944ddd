#include "utils/prefs/preferences.h"

#include "utils/async/cpu_pool.h"
#include "utils/files/atomic_file.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace tolvik {

class PreferencesTest : public ::testing::Test
{
protected:
    QString path() const { return _dir.path() + "/prefs/preferences.json"; }

    Json onDisk() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        return parseJson(QByteArrayView(file.readAll())).value_or(Json("<not json>"));
    }

    void writeRaw(const QByteArray& bytes) { ASSERT_TRUE(AtomicFile::write(path(), bytes)); }

    // Turns the event loop until the file holds `expected` (writes land behind, on a worker).
    bool settlesOnDisk(const Json& expected) const
    {
        QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (onDisk() == expected)
                return true;
        }
        return false;
    }

    QTemporaryDir _dir;
};

TEST_F(PreferencesTest, ValuesAndTheirTypesSurviveARestart)
{
    {
        Preferences prefs(path());
        prefs.setBool("flag", true);
        prefs.setInt("count", 9007199254740993LL); // beyond a double's exact range
        prefs.setDouble("ratio", 2.0);
        prefs.setString("a/b:c", QStringLiteral("caf\u00e9"));
        prefs.setStringList("recent", {"x", "", "z/w"});
        prefs.setStringList("none", {});
    } // destruction flushes

    Preferences again(path());
    EXPECT_EQ(again.getBool("flag"), true);
    EXPECT_EQ(again.getInt("count"), 9007199254740993LL);
    EXPECT_EQ(again.getDouble("ratio"), 2.0);
    EXPECT_EQ(again.getString("a/b:c"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(again.getStringList("recent"), (QStringList{"x", "", "z/w"}));
    EXPECT_EQ(again.getStringList("none"), QStringList());
    EXPECT_EQ(again.keys(), (QStringList{"flag", "count", "ratio", "a/b:c", "recent", "none"}));

    // Stored verbatim: "a/b:c" is one key, not a group.
    const Json disk = onDisk();
    ASSERT_TRUE(disk.is_object());
    EXPECT_TRUE(disk.contains("a/b:c"));
    EXPECT_FALSE(disk.contains("a"));
    EXPECT_TRUE(disk.at("ratio").is_number_float());
    EXPECT_TRUE(disk.at("count").is_number_integer());
}

TEST_F(PreferencesTest, GettersOfAnotherTypeAnswerAbsent)
{
    writeRaw(R"({"i":2,"d":2.0,"b":false,"s":"1","l":["a",1],"n":null,"o":{"k":1}})");
    Preferences prefs(path());
    EXPECT_FALSE(prefs.getDouble("i").has_value());
    EXPECT_FALSE(prefs.getBool("i").has_value());
    EXPECT_FALSE(prefs.getInt("d").has_value());
    EXPECT_FALSE(prefs.getInt("b").has_value());
    EXPECT_FALSE(prefs.getInt("s").has_value());
    EXPECT_FALSE(prefs.getString("i").has_value());
    EXPECT_FALSE(prefs.getStringList("l").has_value()) << "a mixed list is not a string list";
    EXPECT_FALSE(prefs.getStringList("s").has_value());
    EXPECT_FALSE(prefs.getString("n").has_value());
    EXPECT_FALSE(prefs.getString("missing").has_value());
    EXPECT_EQ(prefs.getInt("i"), 2);
    EXPECT_EQ(prefs.getBool("b"), false);

    // Values of kinds this store does not write are kept when it rewrites the file.
    prefs.setInt("i", 3);
    ASSERT_TRUE(prefs.flush());
    EXPECT_EQ(onDisk().at("o"), Json({{"k", 1}}));
    EXPECT_EQ(onDisk().at("i"), Json(3));
}

TEST_F(PreferencesTest, ChangesApplyAtOnceAndAreWrittenOncePerEventLoopTurn)
{
    Preferences prefs(path());
    prefs.setInt("a", 1);
    prefs.setInt("b", 2);
    prefs.setString("a", "one");
    EXPECT_EQ(prefs.getString("a"), QStringLiteral("one"));
    EXPECT_FALSE(QFile::exists(path())) << "writes wait for the event loop";

    EXPECT_TRUE(settlesOnDisk(Json({{"a", "one"}, {"b", 2}})));

    prefs.remove("b");
    EXPECT_FALSE(prefs.contains("b"));
    EXPECT_TRUE(prefs.flush()) << "flush writes without the event loop";
    EXPECT_EQ(onDisk(), Json({{"a", "one"}}));

    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PreferencesTest, AWriteBehindIsOvertakenByNoOlderValueAndADestructionWaitsForIt)
{
    {
        Preferences prefs(path());
        prefs.setString("a", "one");
        QCoreApplication::processEvents(); // the write of "one" goes behind
        prefs.setString("a", "two");
        ASSERT_TRUE(prefs.flush());
        EXPECT_EQ(onDisk(), Json({{"a", "two"}}));
        EXPECT_TRUE(settlesOnDisk(Json({{"a", "two"}}))) << "the older write landed after the newer one";
        // The older snapshot is encoded on the pool: let it end and hand back, then wait for
        // any write it may have started; the newer value must still be the one on disk.
        ASSERT_TRUE(cpuPool().waitForDone(5000));
        QCoreApplication::processEvents();
        AtomicFile::read(path());
        EXPECT_EQ(onDisk(), Json({{"a", "two"}})) << "an older snapshot landed after a flush";

        prefs.setString("a", "three");
        QCoreApplication::processEvents(); // behind, and the store goes at once
    }
    EXPECT_EQ(onDisk(), Json({{"a", "three"}})) << "destruction left a write behind unfinished";
}

TEST_F(PreferencesTest, ChangesMadeWhileAWriteIsUnderWayGoInOneWriteAfterIt)
{
    // Every worker of the pool held: the first write's encoding waits behind them.
    QThreadPool& pool = cpuPool();
    QSemaphore release;
    const int workers = pool.maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool.start([&release] { release.acquire(); });

    Preferences prefs(path());
    for (int turn = 0; turn < 40; ++turn) {
        prefs.setInt("cursor", turn); // as a cursor that follows every frame
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(prefs.writesBehindStarted(), 1) << "each turn began a write of its own";
    release.release(workers);
    EXPECT_TRUE(settlesOnDisk(Json({{"cursor", 39}}))) << "the newest value was not written";
    ASSERT_TRUE(pool.waitForDone(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs.writesBehindStarted(), 2);
    EXPECT_EQ(onDisk(), Json({{"cursor", 39}}));
}

TEST_F(PreferencesTest, AStreamOfChangesIsWrittenAtMostOnceASpacingAndTheFirstAtOnce)
{
    Preferences prefs(path());
    QElapsedTimer clock;
    clock.start();
    prefs.setInt("cursor", 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs.writesBehindStarted(), 1) << "a change after a quiet spell waits for nothing but the turn";
    // A change every few milliseconds for a while, the event loop turning between them (so each
    // write behind can land before the next change).
    int turn = 1;
    for (; clock.elapsed() < 3 * Preferences::kWriteSpacingMs; ++turn) {
        prefs.setInt("cursor", turn);
        QEventLoop pause;
        QTimer::singleShot(2, &pause, &QEventLoop::quit);
        pause.exec();
    }
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(settlesOnDisk(Json({{"cursor", turn - 1}}))) << "the newest value was not written";
    EXPECT_LE(prefs.writesBehindStarted(), 2 + took / Preferences::kWriteSpacingMs)
        << "over " << took << " ms of changes each turn";
}

TEST_F(PreferencesTest, AFailedWriteBehindIsToldAndTheValuesStayPendingForTheNextFlush)
{
    // A file where the folder should be: nothing can be written under it.
    const QString folder = _dir.path() + "/prefs";
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Preferences prefs(path());
    QSignalSpy failed(&prefs, &Preferences::writeFailed);
    prefs.setString("k", "v");
    ASSERT_TRUE(failed.wait(2000));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(prefs.getString("k"), QStringLiteral("v"));

    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(prefs.flush()) << "the failed values were dropped";
    EXPECT_EQ(onDisk(), Json({{"k", "v"}}));
}

TEST_F(PreferencesTest, ChangedFiresOnlyForRealChanges)
{
    Preferences prefs(path());
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setInt("n", 2);
    prefs.setInt("n", 2);
    prefs.setDouble("n", 2.0); // same number, other type: a change
    prefs.setDouble("n", 2.0);
    prefs.remove("n");
    prefs.remove("n");
    prefs.setStringList("l", {"a"});
    prefs.setStringList("l", {"a"});
    prefs.setDouble("d", std::nan(""));
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(0).at(0).toString(), "n");
    EXPECT_EQ(spy.at(3).at(0).toString(), "l");
    EXPECT_FALSE(prefs.contains("d")) << "NaN has no JSON form";

    prefs.setBool("x", true);
    spy.clear();
    prefs.clear();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(prefs.keys().isEmpty());
}

TEST_F(PreferencesTest, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    for (const QByteArray& damaged : {QByteArray("{\"a\":1"), QByteArray("[1,2]"), QByteArray("\"text\"")}) {
        writeRaw(damaged);
        {
            Preferences prefs(path());
            EXPECT_TRUE(prefs.keys().isEmpty());
            EXPECT_FALSE(QFile::exists(path()));
            QFile aside(AtomicFile::corruptPath(path()));
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), damaged);
            prefs.setBool("fresh", true);
        }
        EXPECT_EQ(Preferences(path()).getBool("fresh"), true);
    }
}

TEST_F(PreferencesTest, ADamagedFileKeepsEveryWholeEntryBeforeTheDamage)
{
    struct Case
    {
        QByteArray text;
        QStringList kept;
    };
    const QByteArray head = "{\"device_id\": \"dev-1\", \"list\": [\"a,}\", {\"b\": [1, 2]}], \"n\": 3";
    const Case cases[] = {
        {head + ", \"cut\": \"hal", {"device_id", "list", "n"}},          // truncated in a value
        {head + ", \"cu", {"device_id", "list", "n"}},                     // truncated in a key
        {head + ", \"bad\": tru, \"after\": 1}", {"device_id", "list", "n"}}, // scribbled value
        {head, {"device_id", "list"}},                                    // the last value may be cut
        {"{\"esc\\\"aped\": \"q\\\"}\", \"x\": 1, \"y\":", {"esc\"aped", "x"}},
        {"garbage", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writeRaw(c.text);
        {
            Preferences prefs(path());
            QStringList keys = prefs.keys();
            keys.sort();
            QStringList expected = c.kept;
            expected.sort();
            EXPECT_EQ(keys, expected);
            if (c.kept.contains(QStringLiteral("device_id")))
                EXPECT_EQ(prefs.getString(QStringLiteral("device_id")), QStringLiteral("dev-1"));
            if (c.kept.contains(QStringLiteral("n")))
                EXPECT_EQ(prefs.getInt(QStringLiteral("n")), 3);
            EXPECT_TRUE(QFile::exists(AtomicFile::corruptPath(path())));
        }
        // What was kept is written back whole.
        if (!c.kept.isEmpty())
            EXPECT_EQ(int(onDisk().size()), int(c.kept.size()));
    }
}

// Older builds kept server answers in the preferences (the calendar's ranges, the computers
// lists): a start reads the person's own preferences and leaves the answers unread, and the file is
// written again without them, whole or damaged past them.
TEST_F(PreferencesTest, ServerAnswersOlderBuildsKeptAreLeftUnreadAndWrittenAway)
{
    // An answer as those builds kept it: text and nested lists with every character JSON escapes.
    std::string answer = R"({"data":[)";
    for (int i = 0; i < 2000; ++i)
        answer += std::string(i ? "," : "") + R"({"id":"e-)" + std::to_string(i)
                  + R"(","title":"say \"hi\", {not} [a] list\\","ends":[1,{"x":"]}"}]})";
    answer += R"(],"next_cursor":null})";
    const std::string ownHead = R"("calendar_view_mode":"week")";
    const std::string ownTail = R"("computers:layout":"grid","count":7,"ratio":2.5,"recent":["a","b"],"window":{"w":800,"h":600})";
    const std::string own = ownHead + "," + ownTail;
    const std::string retired = R"("calendar_ranges_v1_user-a":)" + answer + R"(,"computers:user-a:computers":)" + answer
                                + R"(,"computers:user-a:computers:w1":[],"computers:anon:needs-input":")"
                                + std::string(300'000, 'p') + R"(")";
    const auto ownKept = [](const Preferences& prefs) {
        EXPECT_EQ(prefs.getString(QStringLiteral("calendar_view_mode")), QStringLiteral("week"));
        EXPECT_EQ(prefs.getString(QStringLiteral("computers:layout")), QStringLiteral("grid"));
        EXPECT_EQ(prefs.getInt(QStringLiteral("count")), 7);
        EXPECT_EQ(prefs.getDouble(QStringLiteral("ratio")), 2.5);
        EXPECT_EQ(prefs.getStringList(QStringLiteral("recent")), QStringList({"a", "b"}));
    };
    const QStringList ownKeys{"calendar_view_mode", "computers:layout", "count", "ratio", "recent", "window"};
    struct Case
    {
        const char* name;
        std::string text;
        bool damaged;
    };
    const Case cases[] = {
        {"answers first", "{" + retired + "," + own + "}", false},
        {"answers between", "{\n  " + ownHead + ", " + retired + ", " + ownTail + "\n}\n", false},
        {"answers last", "{" + own + "," + retired + "}", false},
        {"cut inside an answer", "{" + own + "," + retired.substr(0, retired.size() / 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(AtomicFile::corruptPath(path()));
        writeRaw(QByteArray::fromStdString(c.text));
        {
            Preferences prefs(path());
            QStringList keys = prefs.keys();
            keys.sort();
            EXPECT_EQ(keys, ownKeys);
            ownKept(prefs);
            EXPECT_EQ(QFile::exists(AtomicFile::corruptPath(path())), c.damaged);
            // Written again at once, not at the next change.
            QDeadlineTimer deadline(2000);
            while (!deadline.hasExpired() && QFileInfo(path()).size() > 4096)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_LT(QFileInfo(path()).size(), 4096);
        }
        const Json kept = onDisk();
        ASSERT_TRUE(kept.is_object());
        EXPECT_EQ(kept.size(), std::size_t(ownKeys.size()));
        EXPECT_EQ(kept.value("window", Json()), Json({{"w", 800}, {"h", 600}}));
        ownKept(Preferences(path()));
    }
}

TEST_F(PreferencesTest, ProcessStoreLivesInTheUserDataFolder)
{
    Preferences& prefs = Preferences::instance();
    EXPECT_EQ(&prefs, &Preferences::instance());
    EXPECT_EQ(prefs.filePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/preferences.json");
    prefs.setString("k", "v");
    ASSERT_TRUE(prefs.flush());
    EXPECT_TRUE(QFile::exists(prefs.filePath()));

    Preferences::resetForTesting();
    EXPECT_FALSE(prefs.contains("k"));
    EXPECT_FALSE(QFile::exists(prefs.filePath()));
}

} // namespace tolvik
