#include "providers/preferences/media_storage_settings.h"

#include "services/media/download_save_service.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

MediaStorageSettingsNotifier::MediaStorageSettingsNotifier(Preferences* prefs)
    : StateNotifier(isEnabled(prefs)), _prefs(prefs ? prefs : &Preferences::instance())
{
    const QString key = QString::fromLatin1(kKey);
    _watch = connect(_prefs.data(), &Preferences::changed, this, [this, key](const QString& changed) {
        if (changed == key && _prefs)
            setState(isEnabled(_prefs.data()));
    });
}

void MediaStorageSettingsNotifier::onDispose()
{
    // A disposed holder no longer follows the store.
    QObject::disconnect(_watch);
}

bool MediaStorageSettingsNotifier::isEnabled(Preferences* prefs)
{
    Preferences& store = prefs ? *prefs : Preferences::instance();
    return store.getBool(QString::fromLatin1(kKey)).value_or(false);
}

void MediaStorageSettingsNotifier::setEnabled(bool enabled)
{
    if (_prefs)
        _prefs->setBool(QString::fromLatin1(kKey), enabled);
    setState(enabled);
}

const Provider<MediaStorageSettingsNotifier> mediaStorageSettingsProvider{
    "mediaStorageSettingsProvider", [](StateContainer&) { return std::make_unique<MediaStorageSettingsNotifier>(); }};

bool photoLibraryAddAccessGranted()
{
    return DownloadSaveService::photoLibraryAddAccess();
}

} // namespace tolvik
