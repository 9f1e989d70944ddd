#include "models/computers/computer_entry.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json computerEntryTerminal(const char* platform, bool persistent)
{
    return Json{{"location", "desk"},
                {"state", "online"},
                {"platform", platform},
                {"host_version", "0.3.1"},
                {"capabilities", {{"terminal", {{"ready", true}, {"interactive", true}, {"persistent", persistent}}}}}};
}

TEST(ComputerEntry, HostsBeforeTheSelfUpdatingFloorAreOlder)
{
    const struct
    {
        std::optional<QString> version;
        bool older;
    } cases[] = {
        {QStringLiteral("0.1.9"), true},  {QStringLiteral("0.1"), true},         {QStringLiteral("v1.0"), true},
        {QStringLiteral("0.2"), false},   {QStringLiteral("0.2.0"), false},      {QStringLiteral("0.2.0-beta.1"), false},
        {QStringLiteral("1.0"), false},   {QStringLiteral("0.2.0.9.1"), false},  {QStringLiteral("0.10"), false},
        {QString(), false},               {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostOlderThanSelfUpdating(c.version), c.older) << c.version.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(ComputerEntry, TheHintFollowsItsRulesInOrder)
{
    Json offlineOld = computerEntryTerminal("linux", false);
    offlineOld["state"] = "offline";
    offlineOld["host_version"] = "0.1.4";
    const std::optional<ConnectionHint> older = computerConnectionHint(offlineOld);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->command, QStringLiteral("cd local-bridge && npm install && brisko computer autostart"))
        << "an old host wins over being offline";

    offlineOld["host_version"] = "0.2.0";
    ASSERT_TRUE(computerConnectionHint(offlineOld));
    EXPECT_TRUE(computerConnectionHint(offlineOld)->message.startsWith(QStringLiteral("Offline.")));
    EXPECT_FALSE(computerConnectionHint(offlineOld)->command);

    Json enrolling = offlineOld;
    enrolling["state"] = "enrolling";
    EXPECT_TRUE(computerConnectionHint(enrolling)->message.startsWith(QStringLiteral("Waiting for this computer.")));

    for (const char* noHint : {"cloud", "disabled", "revoked"}) {
        Json entry = offlineOld;
        entry["host_version"] = "0.0.1";
        if (QByteArray(noHint) == "cloud")
            entry["location"] = "cloud";
        else
            entry["state"] = noHint;
        EXPECT_FALSE(computerConnectionHint(entry)) << noHint;
    }
}

TEST(ComputerEntry, TmuxHintsNameTheServiceOfEachPlatform)
{
    EXPECT_EQ(computerConnectionHint(computerEntryTerminal("darwin-arm64", false))->command,
              QStringLiteral("brew install tmux && launchctl kickstart -k gui/$(id -u)/com.quorvan.brisko.host"));
    EXPECT_EQ(computerConnectionHint(computerEntryTerminal("linux-x64", false))->command,
              QStringLiteral("sudo apt install tmux && systemctl --user restart brisko-host.service"));
    const std::optional<ConnectionHint> capitalised = computerConnectionHint(computerEntryTerminal("Darwin", false));
    ASSERT_TRUE(capitalised);
    EXPECT_FALSE(capitalised->command);
    EXPECT_TRUE(capitalised->message.endsWith(QStringLiteral("then restart its host.")));
    EXPECT_FALSE(computerConnectionHint(computerEntryTerminal("Windows", false)));
    EXPECT_FALSE(computerConnectionHint(computerEntryTerminal("linux", true))) << "a persistent terminal needs no tmux";
}

TEST(ComputerEntry, ConnectionAndUpdateTexts)
{
    EXPECT_EQ(computerConnectionText(Json{{"state", "offline"}}), QStringLiteral("Never connected"));
    EXPECT_EQ(computerConnectionText(Json{{"state", "online"}}), QStringLiteral("Connected"));
    EXPECT_EQ(computerConnectionText(Json{{"state", "disabled"}, {"last_seen_at", "2026-01-01T00:00:00Z"}}),
              QStringLiteral("Disabled"));
    EXPECT_TRUE(computerConnectionText(Json{{"state", "offline"}, {"last_seen_at", "2026-01-01T00:00:00Z"}})
                    .startsWith(QStringLiteral("Last seen ")));

    EXPECT_EQ(pendingUpdateText(Json{{"kind", "node"}, {"version", "22.1"}, {"sessions", 1}}),
              QStringLiteral("A Node.js update (22.1) is waiting for 1 session to end, since restarting ends them. It "
                             "installs anyway soon."));
    EXPECT_EQ(pendingUpdateText(Json{{"version", "0.4.0"}}),
              QStringLiteral("A host update (0.4.0) is waiting for 0 sessions to end, since restarting ends them. It "
                             "installs anyway soon."));
    EXPECT_EQ(computerCapabilityName(QStringLiteral("coding_agent")), QStringLiteral("Coding agent"));
    EXPECT_EQ(computerCapabilityName(QStringLiteral("gpu")), QStringLiteral("gpu"));
}

TEST(ComputerEntry, EnrolmentStatusSettlesWhenNothingMoreCanHappen)
{
    const Instant now = parseIsoStrict(u"2026-06-01T12:00:00Z").value();
    EXPECT_FALSE(EnrollmentStatus::fromJson(Json{{"code_id", ""}}));
    EXPECT_FALSE(EnrollmentStatus::fromJson(Json::array()));
    const EnrollmentStatus failed =
        EnrollmentStatus::fromJson(Json{{"code_id", "c1"}, {"status", "failed"}, {"expires_at", "2026-06-01T12:05:00Z"},
                                        {"failure", {{"stage", "download"}, {"message", "404"}}}})
            .value();
    EXPECT_EQ(failed.failureStage, QStringLiteral("download"));
    EXPECT_FALSE(failed.settled(now)) << "a failed install may be run again before the expiry";
    EXPECT_TRUE(failed.settled(now.plusMillis(5 * 60 * 1000))) << "at the expiry it is over";
    EnrollmentStatus withComputer = failed;
    withComputer.computerId = QStringLiteral("m1");
    EXPECT_TRUE(withComputer.settled(now));
    EXPECT_EQ(EnrollmentStatus::fromJson(Json{{"code_id", "c1"}})->status, QStringLiteral("waiting"));
    EXPECT_TRUE(EnrollmentStatus::fromJson(Json{{"code_id", "c1"}, {"status", "connected"}})->settled(now));
}

TEST(ComputerEntry, FallbackInstallLinesOnlyOverASafeBackendAndForAPlainCode)
{
    EXPECT_EQ(fallbackInstallCommand(QStringLiteral("https://api.example.com//"), QStringLiteral("Ab_1-x")),
              QStringLiteral("curl -fsSL https://api.example.com/api/v1/computers/host/install.sh | sh -s -- --code "
                             "Ab_1-x --backend https://api.example.com"));
    EXPECT_EQ(fallbackWindowsInstallCommand(QStringLiteral("https://api.example.com/"), QStringLiteral("abc")),
              QStringLiteral("& ([scriptblock]::Create((irm https://api.example.com/api/v1/computers/host/install.ps1))) "
                             "-Code abc -Backend https://api.example.com"));
    EXPECT_TRUE(fallbackInstallCommand(QStringLiteral("http://127.0.0.1:8787"), QStringLiteral("abc")))
        << "this machine's own backend";
    const struct
    {
        const char* url;
        const char* code;
    } refused[] = {
        {"http://api.example.com", "abc"},     // fetched in the clear, then run
        {"https://api.example.com", "a;rm -rf ~"},
        {"https://api.example.com", "$(id)"},
        {"https://api.example.com", ""},
        {"ftp://api.example.com", "abc"},
        {"not a url", "abc"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(fallbackInstallCommand(QString::fromUtf8(c.url), QString::fromUtf8(c.code))) << c.url << " " << c.code;
        EXPECT_FALSE(fallbackWindowsInstallCommand(QString::fromUtf8(c.url), QString::fromUtf8(c.code))) << c.url;
    }
}

TEST(ComputerEntry, TheExpiryKeepsItsFraction)
{
    EXPECT_TRUE(enrollmentExpiryText(Instant::fromMillis(1'700'000'000'123)).endsWith(QStringLiteral(".123")));
    EXPECT_TRUE(enrollmentExpiryText(Instant::fromMicros(1'700'000'000'123'456)).endsWith(QStringLiteral(".123456")));
}

} // namespace
} // namespace tolvik
