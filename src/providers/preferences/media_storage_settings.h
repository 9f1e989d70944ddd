#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QPointer>

namespace tolvik {

class Preferences;

// Whether received media are saved to the photo library as they arrive: the
// device preference "download_all_media_to_internal_storage", off when absent.
// Follows the preference, whoever writes it.
class MediaStorageSettingsNotifier final : public StateNotifier<bool>
{
public:
    static constexpr const char* kKey = "download_all_media_to_internal_storage";

    // `prefs`: none is the process store.
    explicit MediaStorageSettingsNotifier(Preferences* prefs = nullptr);

    // Read afresh from the store.
    static bool isEnabled(Preferences* prefs = nullptr);
    void setEnabled(bool enabled);

protected:
    void onDispose() override;

private:
    QPointer<Preferences> _prefs;
    QMetaObject::Connection _watch;
};

extern const Provider<MediaStorageSettingsNotifier> mediaStorageSettingsProvider;

// Whether this device lets the app add photos to its library.
bool photoLibraryAddAccessGranted();

} // namespace tolvik
