#include "utils/prefs/preferences.h"

#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/files/atomic_file.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preference_entries.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <limits>
#include <mutex>

namespace tolvik {

TOLVIK_LOGGING_CATEGORY(lcPreferences, "prefs")

namespace {

std::string prefsKey(const QString& key)
{
    return key.toStdString();
}

// Equal values of the same kind. JSON's own == says 2 == 2.0, but replacing an
// int with a double must count as a change, or the type would silently stay.
bool prefsSameValue(const Json& a, const Json& b)
{
    if (a.is_number_integer() && b.is_number_integer())
        return a == b;
    return a.type() == b.type() && a == b;
}

} // namespace

struct Preferences::Private
{
    QString path;
    mutable std::mutex mutex;
    std::mutex writeMutex; // one snapshot-and-write at a time, so the newest lands last
    std::mutex updateMutex; // one read-change-write of updateString at a time
    Json values = Json::object();
    bool dirty = false;
    bool writeScheduled = false;
    int writesInFlight = 0; // written behind, on a worker
    // Changes made while a write was under way: written, all at once, when it lands.
    bool writeAfterInFlight = false;
    int writesBehindStarted = 0;
    // When the last write behind began, and a later one waiting out the spacing.
    QElapsedTimer sinceCreated;
    std::optional<qint64> lastWriteStartedMs;
    bool spacedWriteArmed = false;
    // Snapshots are numbered; one encoded behind a newer snapshot's write is dropped, so an older
    // store never lands after a newer one.
    quint64 snapshots = 0;
    quint64 newestIssued = 0;

    const Json* find(const QString& key) const
    {
        const auto it = values.find(prefsKey(key));
        return it == values.end() ? nullptr : &*it;
    }

    // Stores under the lock; true when the value really changed.
    bool put(const QString& key, Json value)
    {
        std::lock_guard lock(mutex);
        auto& slot = values[prefsKey(key)];
        if (!slot.is_null() && prefsSameValue(slot, value))
            return false;
        slot = std::move(value);
        dirty = true;
        return true;
    }
};

Preferences::Preferences(const QString& filePath, QObject* parent) : QObject(parent), _d(std::make_unique<Private>())
{
    _d->path = filePath;
    _d->sinceCreated.start();
    std::optional<PreferenceEntries> read;
    const auto bytes = AtomicFile::read(filePath, [&read](const QByteArray& data) {
        read = readPreferenceEntries(data);
        return read->whole;
    });
    if (bytes && read) {
        _d->values = std::move(read->values);
        // The answers are gone from the file at once, so no later start steps over them again.
        _d->dirty = read->unread > 0;
    } else if (read) {
        // The damaged file was set aside; what still reads is kept and written back.
        _d->values = std::move(read->values);
        _d->dirty = !_d->values.empty();
        qCWarning(lcPreferences) << "damaged preferences: kept" << _d->values.size() << "entries";
    }
    if (_d->dirty && QCoreApplication::instance())
        scheduleWrite();
}

Preferences::~Preferences()
{
    flush();
}

Preferences& Preferences::instance()
{
    static Preferences store(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             + QLatin1String("/preferences.json"));
    static const bool flushOnQuit = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &store, [] { store.flush(); });
        return true;
    }();
    Q_UNUSED(flushOnQuit);
    return store;
}

void Preferences::resetForTesting()
{
    instance().clearForTesting();
}

void Preferences::clearForTesting()
{
    std::lock_guard writeLock(_d->writeMutex);
    {
        std::lock_guard lock(_d->mutex);
        _d->values = Json::object();
        _d->dirty = false;
    }
    // A read waits for any write still running behind on this path.
    AtomicFile::read(_d->path);
    QFile::remove(_d->path);
}

QString Preferences::filePath() const
{
    return _d->path;
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    std::lock_guard lock(_d->mutex);
    const Json* value = _d->find(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    std::lock_guard lock(_d->mutex);
    const Json* value = _d->find(key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value->get<qint64>();
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    std::lock_guard lock(_d->mutex);
    const Json* value = _d->find(key);
    if (!value || !value->is_number_float())
        return std::nullopt;
    return value->get<double>();
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    std::lock_guard lock(_d->mutex);
    const Json* value = _d->find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return qStringFromUtf8(value->get_ref<const std::string&>());
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    std::lock_guard lock(_d->mutex);
    const Json* value = _d->find(key);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(value->size()));
    for (const Json& item : *value) {
        if (!item.is_string())
            return std::nullopt; // a mixed list is not a string list
        out.append(qStringFromUtf8(item.get_ref<const std::string&>()));
    }
    return out;
}

bool Preferences::contains(const QString& key) const
{
    std::lock_guard lock(_d->mutex);
    return _d->find(key) != nullptr;
}

QStringList Preferences::keys() const
{
    std::lock_guard lock(_d->mutex);
    QStringList out;
    for (auto it = _d->values.begin(); it != _d->values.end(); ++it)
        out.append(qStringFromUtf8(it.key()));
    return out;
}

void Preferences::setBool(const QString& key, bool value)
{
    if (_d->put(key, Json(value))) {
        scheduleWrite();
        Q_EMIT changed(key);
    }
}

void Preferences::setInt(const QString& key, qint64 value)
{
    if (_d->put(key, Json(value))) {
        scheduleWrite();
        Q_EMIT changed(key);
    }
}

void Preferences::setDouble(const QString& key, double value)
{
    if (!std::isfinite(value)) {
        qCWarning(lcPreferences) << "refused a non-finite number for" << key;
        return;
    }
    if (_d->put(key, Json(value))) {
        scheduleWrite();
        Q_EMIT changed(key);
    }
}

void Preferences::setString(const QString& key, const QString& value)
{
    if (_d->put(key, Json(value))) {
        scheduleWrite();
        Q_EMIT changed(key);
    }
}

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    Json list = Json::array();
    for (const QString& item : value)
        list.push_back(Json(item));
    if (_d->put(key, std::move(list))) {
        scheduleWrite();
        Q_EMIT changed(key);
    }
}

void Preferences::updateString(const QString& key,
                               const std::function<std::optional<QString>(const std::optional<QString>&)>& change)
{
    std::lock_guard updating(_d->updateMutex);
    if (const std::optional<QString> next = change(getString(key)))
        setString(key, *next);
}

void Preferences::remove(const QString& key)
{
    {
        std::lock_guard lock(_d->mutex);
        if (_d->values.erase(prefsKey(key)) == 0)
            return;
        _d->dirty = true;
    }
    scheduleWrite();
    Q_EMIT changed(key);
}

void Preferences::clear()
{
    const QStringList removed = keys();
    {
        std::lock_guard lock(_d->mutex);
        if (_d->values.empty())
            return;
        _d->values = Json::object();
        _d->dirty = true;
    }
    scheduleWrite();
    for (const QString& key : removed)
        Q_EMIT changed(key);
}

bool Preferences::flush()
{
    std::lock_guard writeLock(_d->writeMutex);
    QByteArray bytes;
    {
        std::lock_guard lock(_d->mutex);
        // A write still running behind is made durable now too: this one lands after it.
        if (!_d->dirty && _d->writesInFlight == 0)
            return true;
        bytes = toJsonBytes(_d->values);
        _d->dirty = false;
        _d->newestIssued = ++_d->snapshots;
    }
    // Only the owner may read it: settings can name accounts and servers.
    if (AtomicFile::write(_d->path, bytes, 0600))
        return true;
    std::lock_guard lock(_d->mutex);
    _d->dirty = true;
    return false;
}

int Preferences::writesBehindStarted() const
{
    std::lock_guard lock(_d->mutex);
    return _d->writesBehindStarted;
}

QCoro::Task<void> Preferences::writeBehind()
{
    Json snapshot;
    quint64 number = 0;
    {
        std::lock_guard lock(_d->mutex);
        if (!_d->dirty)
            co_return;
        snapshot = _d->values;
        _d->dirty = false;
        ++_d->writesInFlight;
        ++_d->writesBehindStarted;
        _d->lastWriteStartedMs = _d->sinceCreated.elapsed();
        number = ++_d->snapshots;
    }
    QPointer<Preferences> self(this);
    // Encoding is the costly part when a value is a long text (a cache of answers): on the pool.
    auto encoding = runOnPool([snapshot = std::move(snapshot)] { return toJsonBytes(snapshot); });
    const QByteArray bytes = co_await std::move(encoding);
    if (!self)
        co_return;
    {
        std::lock_guard lock(_d->mutex);
        if (number < _d->newestIssued) {
            --_d->writesInFlight; // a newer snapshot is written already
            writeAgainIfChanged();
            co_return;
        }
        _d->newestIssued = number;
    }
    // The file's writes keep their order, so a later flush lands after this one.
    const bool written = co_await AtomicFile::writeAsync(_d->path, bytes, 0600);
    if (!self)
        co_return;
    {
        std::lock_guard lock(_d->mutex);
        --_d->writesInFlight;
        if (!written)
            _d->dirty = true; // retried with the next change or flush
        writeAgainIfChanged();
    }
    if (!written) {
        qCWarning(lcPreferences) << "could not write the preferences to" << _d->path;
        Q_EMIT writeFailed();
    }
}

void Preferences::scheduleWrite()
{
    {
        std::lock_guard lock(_d->mutex);
        if (_d->writeScheduled)
            return;
        _d->writeScheduled = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard lock(_d->mutex);
                _d->writeScheduled = false;
            }
            startWriteBehind();
        },
        Qt::QueuedConnection);
}

void Preferences::startWriteBehind()
{
    qint64 waitMs = 0;
    {
        std::lock_guard lock(_d->mutex);
        // One write at a time, and a stream of changes (a cursor that follows every frame) written
        // at most once a spacing: each write copies and writes the whole file.
        if (_d->writesInFlight > 0) {
            _d->writeAfterInFlight = true;
            return;
        }
        if (_d->spacedWriteArmed)
            return;
        if (_d->lastWriteStartedMs)
            waitMs = kWriteSpacingMs - (_d->sinceCreated.elapsed() - *_d->lastWriteStartedMs);
        if (waitMs > 0)
            _d->spacedWriteArmed = true;
    }
    if (waitMs <= 0) {
        spawn(writeBehind(), "preferences write");
        return;
    }
    QTimer::singleShot(int(waitMs), this, [this] {
        {
            std::lock_guard lock(_d->mutex);
            _d->spacedWriteArmed = false;
        }
        startWriteBehind();
    });
}

void Preferences::writeAgainIfChanged()
{
    if (!_d->writeAfterInFlight || _d->writesInFlight > 0)
        return;
    _d->writeAfterInFlight = false;
    if (!_d->dirty)
        return; // a flush took the changes meanwhile
    QMetaObject::invokeMethod(this, [this] { startWriteBehind(); }, Qt::QueuedConnection);
}

} // namespace tolvik

#include "moc_preferences.cpp"
