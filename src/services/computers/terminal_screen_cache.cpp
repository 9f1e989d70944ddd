#include "services/computers/terminal_screen_cache.h"

#include "utils/async/cpu_pool.h"
#include "utils/files/atomic_file.h"
#include "utils/files/private_folder.h"
#include "utils/json/json.h"
#include "utils/paths/file_guards.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

constexpr int kMaxIdLength = 64;

QString screensRoot(const QString& root)
{
    return root + QStringLiteral("/terminal_screens");
}

std::optional<int> optionalInt(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    const auto value = found->get<qint64>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

using LoadedScreens = std::vector<std::pair<QString, SavedScreen>>;

LoadedScreens readFolder(const QString& folder)
{
    LoadedScreens loaded;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            break; // an error ends loading; what was read stays
        const std::optional<SavedScreen> screen = TerminalScreenCache::decode(file.readAll());
        const QString id = entry.completeBaseName();
        if (screen && TerminalScreenCache::validId(id))
            loaded.emplace_back(id, *screen);
    }
    return loaded;
}

} // namespace

TerminalScreenCache::TerminalScreenCache(QString root)
    : _root(std::move(root))
{
}

bool TerminalScreenCache::validId(const QString& id)
{
    return id.size() <= kMaxIdLength && isSafeFileName(id);
}

std::optional<QString> TerminalScreenCache::folderOf(const QString& ownerId) const
{
    if (!validId(ownerId) || _root.isEmpty())
        return std::nullopt;
    return screensRoot(_root) + QLatin1Char('/') + ownerId;
}

QByteArray TerminalScreenCache::encode(const SavedScreen& screen)
{
    Json object{{"v", kFormatVersion}, {"screen", screen.screen}, {"cursor", screen.cursor}};
    if (screen.cols)
        object["cols"] = *screen.cols;
    if (screen.rows)
        object["rows"] = *screen.rows;
    return QByteArray::fromStdString(object.dump());
}

std::optional<SavedScreen> TerminalScreenCache::decode(const QByteArray& text)
{
    const Json object = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    const auto version = object.find("v");
    if (version == object.end() || !version->is_number_integer() || version->get<qint64>() != kFormatVersion)
        return std::nullopt;
    const auto screen = object.find("screen");
    const auto cursor = object.find("cursor");
    if (screen == object.end() || !screen->is_string() || cursor == object.end() || !cursor->is_string())
        return std::nullopt;
    return SavedScreen{screen->get<QString>(), cursor->get<QString>(), optionalInt(object, "cols"),
                       optionalInt(object, "rows")};
}

QCoro::Task<void> TerminalScreenCache::warm(QString ownerId)
{
    if (_owner == ownerId)
        co_return;
    _owner = ownerId;
    _screens.clear();
    _writeOrder.clear();
    const quint64 generation = ++_generation;
    const std::optional<QString> folder = folderOf(ownerId);
    if (!folder || !QFileInfo(*folder).isDir())
        co_return;
    const AliveGuard alive = _alive.guard();
    auto reading = runOnPool([path = *folder] { return readFolder(path); });
    LoadedScreens loaded = co_await std::move(reading);
    // A warm or clearAll that started meanwhile wins.
    if (!alive || generation != _generation)
        co_return;
    for (auto& [id, screen] : loaded) {
        if (!_screens.contains(id))
            _screens.insert(id, std::move(screen));
    }
}

std::optional<SavedScreen> TerminalScreenCache::peek(const std::optional<QString>& ownerId,
                                                     const QString& executionId) const
{
    if (!ownerId || !_owner || *ownerId != *_owner)
        return std::nullopt;
    const auto found = _screens.constFind(executionId);
    if (found == _screens.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> TerminalScreenCache::save(QString ownerId, QString executionId, SavedScreen screen)
{
    // Only the current owner's screens are kept: a late save of a user who left writes nothing.
    if (!validId(executionId) || !_owner || *_owner != ownerId)
        co_return;
    _screens.insert(executionId, screen);
    const std::optional<QString> folder = folderOf(ownerId);
    if (!folder)
        co_return;
    const quint64 generation = _generation;
    const QString path = *folder + QLatin1Char('/') + executionId + QStringLiteral(".json");
    const AliveGuard alive = _alive.guard();
    makePrivateFolder(*folder);
    const bool written = co_await AtomicFile::writeAsync(path, encode(screen), kPrivateFileMode);
    if (!alive)
        co_return;
    if (generation != _generation) {
        // Cleared or switched while the write ran: what it wrote is no longer anyone's.
        if (written && !_owner)
            removeInside(screensRoot(_root), {_root});
        co_return;
    }
    if (!written)
        co_return;
    _writeOrder.insert(executionId, ++_writes);
    prune(*folder);
}

void TerminalScreenCache::prune(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot);
    if (files.size() <= kMaxScreens)
        return;
    std::vector<std::pair<std::pair<QDateTime, quint64>, QFileInfo>> dated;
    dated.reserve(files.size());
    for (const QFileInfo& file : files)
        dated.push_back({{file.lastModified(), _writeOrder.value(file.completeBaseName())}, file});
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = kMaxScreens; i < dated.size(); ++i) {
        const QFileInfo& file = dated[i].second;
        QFile::remove(file.filePath());
        _screens.remove(file.completeBaseName());
        _writeOrder.remove(file.completeBaseName());
    }
}

QCoro::Task<void> TerminalScreenCache::clearAll()
{
    _owner.reset();
    _screens.clear();
    _writeOrder.clear();
    ++_generation;
    removeFiles(_root);
    co_return;
}

void TerminalScreenCache::removeFiles(const QString& root)
{
    if (!root.isEmpty() && QFileInfo::exists(screensRoot(root)))
        removeInside(screensRoot(root), {root});
}

QString TerminalScreenCache::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace tolvik
