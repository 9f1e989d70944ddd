#include "screens/library/documents_main_views_install.h"

#include "providers/state/state_container.h"
#include "screens/documents_main/documents_main_views.h"
#include "screens/library/library_photos_view.h"
#include "screens/library/library_recordings_view.h"
#include "screens/meetings/library_meetings_view.h"

namespace tolvik {

void installDocumentsMainViews(StateContainer& state)
{
    auto views = std::make_shared<DocumentsMainViews>();
    views->photos = [](StateContainer& at, std::function<void()> headerActionsChanged) -> QWidget* {
        auto* photos = new LibraryPhotosView(at);
        QObject::connect(photos, &LibraryPhotosView::headerActionsChanged, photos, std::move(headerActionsChanged));
        return photos;
    };
    views->meetings = [](StateContainer& at) -> QWidget* { return new LibraryMeetingsView(at); };
    views->recordings = [](StateContainer& at) -> QWidget* { return new LibraryRecordingsView(at); };
    views->photosHeaderActions = [](StateContainer& at) { return libraryPhotosHeaderActions(at); };
    views->meetingsHeaderActions = [](StateContainer& at, bool wide) { return libraryMeetingsHeaderActions(at, wide); };
    state.read(documentsMainViewsProvider).setState(std::move(views));
}

} // namespace tolvik
