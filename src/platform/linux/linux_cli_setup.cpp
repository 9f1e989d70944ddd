#include "platform/linux/linux_cli_setup.h"

#include "platform/host_channels.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvik {
namespace {

QString cliSetupText(const Json& args, const char* key)
{
    if (!args.is_object())
        return {};
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

[[nodiscard]] QCoro::Task<Json> linuxCliSetup(QString method, Json args)
{
    const QString channel = QString::fromLatin1(LinuxCliSetup::kChannel);
    if (method != QLatin1String("installCLI"))
        throw HostChannelNotImplementedError(channel, method);
    if (!Preferences::instance().getBool(QString::fromLatin1(LinuxCliSetup::kDeveloperSettingKey)).value_or(false))
        throw HostChannelError(QStringLiteral("refused"),
                               QStringLiteral("Installing the command-line tool is a developer setting."));
    const QFileInfo source(cliSetupText(args, "source"));
    const QString wanted = QFileInfo(cliSetupText(args, "dest")).fileName();
    if (!source.isAbsolute() || !source.isFile() || wanted.isEmpty())
        co_return Json(false);
    const QString binFolder = LinuxCliSetup::userBinFolder();
    if (!QDir().mkpath(binFolder))
        co_return Json(false);
    const QString target = QDir(binFolder).filePath(wanted);
    const QFileInfo existing(target);
    // Replace only an earlier link of ours, never somebody's program.
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink() || !QFile::remove(target))
            co_return Json(false);
    }
    co_return Json(QFile::link(source.absoluteFilePath(), target));
}

} // namespace

QString LinuxCliSetup::userBinFolder()
{
    return QDir::homePath() + QStringLiteral("/.local/bin");
}

void LinuxCliSetup::install(HostChannels& channels)
{
    channels.setHandler(QString::fromLatin1(kChannel), &linuxCliSetup);
}

} // namespace tolvik
