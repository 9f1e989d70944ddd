#include "providers/navigation/navigation_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "services/auth/session_manager.h"
#include "utils/logging/logging.h"

namespace tolvik {

ActiveFeatureStore ActiveFeatureStore::savedIn(SessionManager sessions)
{
    return {[sessions] { return sessions.getActiveFeature(); },
            [sessions](const QString& feature) mutable { sessions.saveActiveFeature(feature); }};
}

NavigationNotifier::NavigationNotifier(ActiveFeatureStore store)
    : StateNotifier(NavigationState{}), _store(std::move(store))
{
    // The saved section arrives after creation, like any stored read; a
    // section chosen before then wins.
    _restore = Scheduler::instance().singleShot(0, [this] { restore(); });
}

NavigationNotifier::~NavigationNotifier()
{
    _restore.cancel();
}

void NavigationNotifier::onDispose()
{
    _restore.cancel();
}

void NavigationNotifier::restore()
{
    if (isDisposed() || _chosenThisRun || !_store.load)
        return;
    try {
        const std::optional<QString> saved = _store.load();
        if (_chosenThisRun || !saved || saved->isEmpty() || !isRestorableFeature(*saved))
            return;
        update([&](const NavigationState& s) { return s.copyWith(*saved); });
    } catch (...) {
        // A failed read leaves the initial section.
        logCaughtFailure(logCategory("navigation"), "reading the saved section", QtDebugMsg);
    }
}

void NavigationNotifier::setActiveFeature(const QString& feature, std::optional<QString> subFeature)
{
    _chosenThisRun = true;
    update([&](const NavigationState& s) { return s.copyWith(feature, std::move(subFeature)); });
    if (!_store.save)
        return;
    try {
        _store.save(feature);
    } catch (...) {
        // A failed save is dropped; the state already changed.
        logCaughtFailure(logCategory("navigation"), "saving the chosen section", QtDebugMsg);
    }
}

void NavigationNotifier::setActiveSubFeature(const QString& subFeature)
{
    update([&](const NavigationState& s) { return s.copyWith(std::nullopt, subFeature); });
}

void NavigationNotifier::setSecondarySidebarVisible(bool visible)
{
    update([&](const NavigationState& s) { return s.copyWith(std::nullopt, std::nullopt, visible); });
}

void NavigationNotifier::toggleSecondarySidebar()
{
    setSecondarySidebarVisible(!state().isSecondarySidebarVisible);
}

std::optional<QString> NavigationNotifier::getDefaultSubFeature(const QString& feature)
{
    if (feature == QLatin1String("dashboard"))
        return QStringLiteral("explore");
    return std::nullopt;
}

SettingsAnchorNotifier::SettingsAnchorNotifier(NavigationNotifier& navigation)
    : StateNotifier(std::nullopt), _feature(navigation.state().activeFeature),
      _subFeature(navigation.state().activeSubFeature)
{
    QPointer<NavigationNotifier> source(&navigation);
    _watch = QObject::connect(&navigation, &StateNotifierBase::changed, this, [this, source] {
        if (!source || isDisposed())
            return;
        const NavigationState& s = source->state();
        if (s.activeFeature == _feature && s.activeSubFeature == _subFeature)
            return;
        _feature = s.activeFeature;
        _subFeature = s.activeSubFeature;
        setState(std::nullopt);
    });
}

SettingsAnchorNotifier::~SettingsAnchorNotifier()
{
    QObject::disconnect(_watch);
}

void SettingsAnchorNotifier::onDispose()
{
    QObject::disconnect(_watch);
}

bool SettingsAnchorNotifier::consume(const QString& name)
{
    if (!state() || state()->anchor != name)
        return false;
    setState(std::nullopt);
    return true;
}

const Provider<NavigationNotifier> navigationProvider{
    "navigationProvider", [](StateContainer& container) {
        return std::make_unique<NavigationNotifier>(ActiveFeatureStore::savedIn(signInSessionsOf(container)));
    }};

const Computed<QString> activeFeatureProvider{
    "activeFeatureProvider", [](Watch& w) { return w.watch(navigationProvider).activeFeature; }};

const Computed<bool> isSecondarySidebarVisibleProvider{
    "isSecondarySidebarVisibleProvider", [](Watch& w) { return w.watch(navigationProvider).isSecondarySidebarVisible; }};

const Provider<SettingsAnchorNotifier> settingsAnchorProvider{
    "settingsAnchorProvider",
    [](StateContainer& c) { return std::make_unique<SettingsAnchorNotifier>(c.read(navigationProvider)); }};

} // namespace tolvik
