#include "providers/library/photo_library_notifier.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPhotoLibrary, "tolvik.library.photos")

namespace tolvik {

QList<PhotoCategory> PhotoLibraryState::visible() const
{
    QList<PhotoCategory> shown;
    if (access != PhotoAccess::full || !chosen)
        return shown;
    for (const PhotoCategory& category : categories)
        if (chosen->contains(category.id))
            shown.append(category);
    return shown;
}

PhotoLibraryNotifier::PhotoLibraryNotifier(PhotoLibraryDeps deps) : StateNotifier(PhotoLibraryValue{}), _deps(std::move(deps))
{
    if (_deps.library)
        _deps.library->addChangeListener(this, [this] { spawn(refreshPhotos(), "refresh the photo library"); });
    if (_deps.followAppState)
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            _appState = connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && !isDisposed())
                    spawn(refreshPhotos(), "refresh the photo library");
            });
    // A disposed holder hears nothing more, before it is destroyed.
    connect(this, &StateNotifierBase::disposing, this, [this] {
        _alive.invalidate();
        disconnect(_appState);
        if (_deps.library)
            _deps.library->removeChangeListener(this);
    });
    spawn(start(), "read the photo library");
}

PhotoLibraryNotifier::~PhotoLibraryNotifier()
{
    _alive.invalidate();
    disconnect(_appState);
    if (_deps.library)
        _deps.library->removeChangeListener(this);
}

QCoro::Task<PhotoLibraryState> PhotoLibraryNotifier::read()
{
    if (!_deps.library)
        throw std::runtime_error("no photo library on this computer");
    PhotoLibrary& library = *_deps.library;
    const AliveGuard alive = _alive.guard();
    PhotoLibraryState next;
    next.access = library.status();
    if (next.access != PhotoAccess::full)
        co_return next;
    if (_deps.ownerId)
        next.chosen = PhotoCategorySelection::read(*_deps.ownerId, _deps.preferences);
    QCoro::Task<QList<PhotoCategory>> listing = library.categories();
    next.categories = co_await std::move(listing);
    if (!alive)
        throw std::runtime_error("the photo state was replaced");
    co_return next;
}

QCoro::Task<void> PhotoLibraryNotifier::start()
{
    const AliveGuard alive = _alive.guard();
    PhotoLibraryValue value;
    value.loading = false;
    try {
        QCoro::Task<PhotoLibraryState> reading = read();
        value.data = co_await std::move(reading);
    } catch (const std::exception& error) {
        qCWarning(lcPhotoLibrary) << "photos not read:" << error.what();
        value.failed = true;
    }
    if (!alive || isDisposed())
        co_return;
    // A refresh that ended first already gave a value.
    if (state().loading)
        setState(std::move(value));
}

QCoro::Task<void> PhotoLibraryNotifier::refreshPhotos()
{
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<PhotoLibraryState> reading = read();
        PhotoLibraryState next = co_await std::move(reading);
        if (!alive || isDisposed())
            co_return;
        PhotoLibraryValue value;
        value.loading = false;
        value.data = std::move(next);
        setState(std::move(value));
    } catch (const std::exception& error) {
        // The last value stays.
        qCDebug(lcPhotoLibrary) << "photos not refreshed:" << error.what();
    }
}

QCoro::Task<void> PhotoLibraryNotifier::requestAccess()
{
    const AliveGuard alive = _alive.guard();
    if (_deps.library) {
        QCoro::Task<PhotoAccess> asking = _deps.library->request();
        co_await std::move(asking);
    }
    if (!alive)
        co_return;
    co_await refreshPhotos();
}

QCoro::Task<void> PhotoLibraryNotifier::manageLimitedSelection()
{
    // The Pictures folder has no picker of allowed photos: what there is to see is read again.
    co_await refreshPhotos();
}

void PhotoLibraryNotifier::choose(const QSet<QString>& ids)
{
    if (isDisposed() || !_deps.ownerId || !state().data)
        return;
    PhotoLibraryState next = *state().data;
    QSet<QString> kept;
    for (const PhotoCategory& category : next.categories)
        if (ids.contains(category.id))
            kept.insert(category.id);
    next.chosen = kept;
    PhotoLibraryValue value = state();
    value.data = std::move(next);
    setState(std::move(value));
    PhotoCategorySelection::write(*_deps.ownerId, kept, _deps.preferences);
}

const Provider<PhotoLibraryNotifier> photoLibraryStateProvider{
    "photoLibraryStateProvider", [](StateContainer& container) {
        // Another account rebuilds it through the session.
        AccountSession* session = sessionOf(container);
        ProcessContext* process = container.process();
        if (!process && session)
            process = &session->process();
        PhotoLibraryDeps deps;
        if (process) {
            deps.library = process->photos;
            deps.preferences = &process->preferences;
        }
        if (session)
            deps.ownerId = session->userId();
        return std::make_unique<PhotoLibraryNotifier>(std::move(deps));
    }};

const Provider<ValueNotifier<bool>> photoAlbumChooserOpenProvider{
    "photoAlbumChooserOpenProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

} // namespace tolvik
