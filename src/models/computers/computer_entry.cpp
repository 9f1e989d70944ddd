#include "models/computers/computer_entry.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tolvik {

namespace {

bool computerEntryIsTrue(const Json& entry, std::string_view key)
{
    const Json* value = JsonRead::field(entry, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool computerEntryIsFalse(const Json& entry, std::string_view key)
{
    const Json* value = JsonRead::field(entry, key);
    return value && value->is_boolean() && !value->get<bool>();
}

QString computerEntryText(const Json& entry, std::string_view key)
{
    return JsonRead::text(entry, key).value_or(QString());
}

// The leading run of decimal digits of a version part; 0 when it starts otherwise.
int computerVersionNumber(const QString& part)
{
    int digits = 0;
    while (digits < part.size() && part.at(digits).isDigit() && part.at(digits).unicode() < 128)
        ++digits;
    if (digits == 0)
        return 0;
    bool ok = false;
    const int value = part.left(std::min(digits, 9)).toInt(&ok);
    return ok ? value : 0;
}

std::optional<ConnectionHint> computerTmuxHint(const Json& entry)
{
    const Json* capabilities = JsonRead::object(entry, "capabilities");
    const Json* terminal = capabilities ? JsonRead::object(*capabilities, "terminal") : nullptr;
    const QString platform = computerEntryText(entry, "platform");
    if (!terminal || !computerEntryIsTrue(*terminal, "ready") || !computerEntryIsTrue(*terminal, "interactive")
        || !computerEntryIsFalse(*terminal, "persistent") || platform.toLower().startsWith(QLatin1String("win")))
        return std::nullopt;
    const QString message = QStringLiteral(
        "tmux isn't installed, so terminal sessions here end whenever the host restarts. Run this on that "
        "computer to install it and restart the host:");
    if (platform.startsWith(QLatin1String("darwin")))
        return ConnectionHint{message, QStringLiteral("brew install tmux && launchctl kickstart -k "
                                                      "gui/$(id -u)/com.quorvan.brisko.host")};
    if (platform.startsWith(QLatin1String("linux")))
        return ConnectionHint{message,
                              QStringLiteral("sudo apt install tmux && systemctl --user restart brisko-host.service")};
    return ConnectionHint{QStringLiteral("tmux isn't installed, so terminal sessions here end whenever the host "
                                         "restarts. Install tmux on that computer, then restart its host."),
                          std::nullopt};
}

std::optional<Instant> computerEntryTime(const Json& value, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(value, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

QString computerEnglishTime(const QDateTime& local, const QString& pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, pattern);
}

// The backend URL fit to fetch an installer from: https anywhere, http only on this machine.
bool enrollmentBackendIsSafe(const QString& backendUrl)
{
    const QUrl url(backendUrl);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    return scheme == QLatin1String("http")
        && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"));
}

bool enrollmentCodeIsPlain(const QString& code)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(code).hasMatch();
}

QString enrollmentBase(QString backendUrl)
{
    while (backendUrl.endsWith(QLatin1Char('/')))
        backendUrl.chop(1);
    return backendUrl;
}

} // namespace

bool canUseComputer(const Json& entry)
{
    return computerEntryIsTrue(entry, "can_use");
}

bool canAdministerComputer(const Json& entry)
{
    return computerEntryIsTrue(entry, "can_administer");
}

bool hostOlderThanSelfUpdating(const std::optional<QString>& version)
{
    if (!version || version->isEmpty())
        return false;
    const QStringList parts = version->split(QLatin1Char('.'));
    constexpr int floor[3] = {0, 2, 0};
    for (int i = 0; i < 3; ++i) {
        const int number = i < parts.size() ? computerVersionNumber(parts.at(i)) : 0;
        if (number != floor[i])
            return number < floor[i];
    }
    return false;
}

std::optional<ConnectionHint> computerConnectionHint(const Json& entry)
{
    const QString state = computerEntryText(entry, "state");
    if (computerEntryText(entry, "location") == QLatin1String("cloud") || state == QLatin1String("disabled")
        || state == QLatin1String("revoked"))
        return std::nullopt;
    if (state == QLatin1String("enrolling"))
        return ConnectionHint{QStringLiteral("Waiting for this computer. Run the install command in a terminal on it; "
                                             "it connects within a few seconds."),
                              std::nullopt};
    if (hostOlderThanSelfUpdating(JsonRead::text(entry, "host_version")))
        return ConnectionHint{QStringLiteral("This computer runs an older host that cannot update itself. Run this "
                                             "once in the Brisko checkout on that computer:"),
                              QStringLiteral("cd local-bridge && npm install && brisko computer autostart")};
    if (state == QLatin1String("offline"))
        return ConnectionHint{QStringLiteral("Offline. Turn the computer on and sign in; it reconnects by itself. "
                                             "Still offline? Add it again with a new command, then revoke this one."),
                              std::nullopt};
    return computerTmuxHint(entry);
}

QString computerConnectionText(const Json& entry)
{
    const QString state = computerEntryText(entry, "state");
    if (state == QLatin1String("disabled"))
        return QStringLiteral("Disabled");
    if (state == QLatin1String("online"))
        return QStringLiteral("Connected");
    if (const std::optional<Instant> seen = computerEntryTime(entry, "last_seen_at"))
        return QStringLiteral("Last seen ") + computerEnglishTime(toLocalDateTime(*seen), QStringLiteral("M/d/yyyy h:mm:ss AP"));
    return QStringLiteral("Never connected");
}

QString pendingUpdateText(const Json& update)
{
    const QString what = computerEntryText(update, "kind") == QLatin1String("node") ? QStringLiteral("Node.js")
                                                                                     : QStringLiteral("host");
    const Json* version = JsonRead::field(update, "version");
    const QString versionText = version ? displayText(*version) : QString();
    const qint64 sessions = JsonRead::integer(update, "sessions").value_or(0);
    const QString count = sessions == 1 ? QStringLiteral("1 session") : QString::number(sessions) + QStringLiteral(" sessions");
    const std::optional<Instant> restart = computerEntryTime(update, "restart_at");
    const QString when = restart ? computerEnglishTime(toLocalDateTime(*restart), QStringLiteral("ddd h:mm AP"))
                                 : QStringLiteral("soon");
    return QStringLiteral("A ") + what + QStringLiteral(" update (") + versionText + QStringLiteral(") is waiting for ")
        + count + QStringLiteral(" to end, since restarting ends them. It installs anyway ") + when + QStringLiteral(".");
}

QString computerCapabilityName(const QString& key)
{
    if (key == QLatin1String("compute"))
        return QStringLiteral("Run code");
    if (key == QLatin1String("terminal"))
        return QStringLiteral("Terminal");
    if (key == QLatin1String("workspace"))
        return QStringLiteral("Repositories");
    if (key == QLatin1String("coding_agent"))
        return QStringLiteral("Coding agent");
    return key;
}

std::optional<EnrollmentStatus> EnrollmentStatus::fromJson(const Json& value)
{
    const std::optional<QString> codeId = JsonRead::text(value, "code_id");
    if (!value.is_object() || !codeId || codeId->isEmpty())
        return std::nullopt;
    EnrollmentStatus status;
    status.codeId = *codeId;
    status.status = JsonRead::text(value, "status").value_or(QStringLiteral("waiting"));
    status.expiresAt = computerEntryTime(value, "expires_at");
    status.computerId = JsonRead::text(value, "computer_id");
    status.computerName = JsonRead::text(value, "computer_name");
    if (const Json* failure = JsonRead::object(value, "failure")) {
        status.failureStage = JsonRead::text(*failure, "stage");
        status.failureMessage = JsonRead::text(*failure, "message");
    }
    return status;
}

bool EnrollmentStatus::pastExpiry(Instant now) const
{
    return expiresAt && !(*expiresAt > now);
}

bool EnrollmentStatus::settled(Instant now) const
{
    if (status == QLatin1String("connected") || status == QLatin1String("expired"))
        return true;
    if (status == QLatin1String("failed"))
        return computerId.has_value() || pastExpiry(now);
    return false;
}

std::optional<QString> fallbackInstallCommand(const QString& backendUrl, const QString& code)
{
    const QString base = enrollmentBase(backendUrl);
    if (!enrollmentBackendIsSafe(base) || !enrollmentCodeIsPlain(code))
        return std::nullopt;
    return QStringLiteral("curl -fsSL ") + base + QStringLiteral("/api/v1/computers/host/install.sh | sh -s -- --code ")
        + code + QStringLiteral(" --backend ") + base;
}

std::optional<QString> fallbackWindowsInstallCommand(const QString& backendUrl, const QString& code)
{
    const QString base = enrollmentBase(backendUrl);
    if (!enrollmentBackendIsSafe(base) || !enrollmentCodeIsPlain(code))
        return std::nullopt;
    return QStringLiteral("& ([scriptblock]::Create((irm ") + base
        + QStringLiteral("/api/v1/computers/host/install.ps1))) -Code ") + code + QStringLiteral(" -Backend ") + base;
}

QString enrollmentExpiryText(Instant expiry)
{
    const QDateTime local = toLocalDateTime(expiry);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."));
    const qint64 subSecondMicros = ((expiry.micros() % 1000000) + 1000000) % 1000000;
    if (subSecondMicros % 1000 != 0)
        text += QStringLiteral("%1").arg(subSecondMicros, 6, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1").arg(subSecondMicros / 1000, 3, 10, QLatin1Char('0'));
    return text;
}

EnrollmentCodeGone::EnrollmentCodeGone(const QString& detail) : std::runtime_error(detail.toStdString()), _detail(detail)
{
}

} // namespace tolvik
