#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/photos/photo_library.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// What the Library's photos view knows of the computer's photo library.
struct PhotoLibraryState
{
    PhotoAccess access = PhotoAccess::notDetermined;
    // In the library's order; empty unless access is full.
    QList<PhotoCategory> categories;
    // The albums the user chose to show; none while they never chose (and without full access).
    std::optional<QSet<QString>> chosen;

    // The chosen albums that still exist, in category order; empty unless full and chosen.
    QList<PhotoCategory> visible() const;
    bool operator==(const PhotoLibraryState&) const = default;
};

// Loading until the first read ends; then its state, or failed when that read failed. Later
// refreshes keep the last state.
struct PhotoLibraryValue
{
    bool loading = true;
    bool failed = false;
    std::optional<PhotoLibraryState> data;
    bool operator==(const PhotoLibraryValue&) const = default;
};

struct PhotoLibraryDeps
{
    PhotoLibrary* library = nullptr; // none: the first read fails
    Preferences* preferences = nullptr;
    std::optional<QString> ownerId; // the signed-in user
    // Refresh when the app becomes active again (off in tests that drive it themselves).
    bool followAppState = true;
};

// The photo library's state for one signed-in user: read at once, refreshed when the library
// changes on disk or the app comes back to the front, and the user's album choice kept in the
// preferences under that user's key.
class PhotoLibraryNotifier final : public StateNotifier<PhotoLibraryValue>
{
public:
    explicit PhotoLibraryNotifier(PhotoLibraryDeps deps);
    ~PhotoLibraryNotifier() override;

    const std::optional<QString>& ownerId() const { return _deps.ownerId; }
    PhotoLibrary* library() const { return _deps.library; }

    // Reads again; a failure keeps the value as it was.
    [[nodiscard]] QCoro::Task<void> refreshPhotos();
    // The system's own prompt, then a refresh.
    [[nodiscard]] QCoro::Task<void> requestAccess();
    // The system's picker of the photos the app may see, then a refresh.
    [[nodiscard]] QCoro::Task<void> manageLimitedSelection();
    // Keeps the ids of albums that still exist and stores them for the owner; nothing without an
    // owner or a value.
    void choose(const QSet<QString>& ids);

private:
    [[nodiscard]] QCoro::Task<PhotoLibraryState> read();
    [[nodiscard]] QCoro::Task<void> start();

    PhotoLibraryDeps _deps;
    QMetaObject::Connection _appState;
    AliveToken _alive;
};

// The window's photo library state for the signed-in user (rebuilt for another user).
extern const Provider<PhotoLibraryNotifier> photoLibraryStateProvider;
// The album chooser was asked for ("Manage photo access", "Choose albums"); false at start.
extern const Provider<ValueNotifier<bool>> photoAlbumChooserOpenProvider;

} // namespace tolvik
