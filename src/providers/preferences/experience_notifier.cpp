#include "providers/preferences/experience_notifier.h"

#include "utils/prefs/preferences.h"

#include <exception>

namespace tolvik {

QString experienceDisplayName(Experience experience)
{
    switch (experience) {
    case Experience::pro:
        return QStringLiteral("Pro");
    case Experience::glide:
        return QStringLiteral("Glide");
    }
    return QStringLiteral("Pro");
}

QString experienceName(Experience experience)
{
    switch (experience) {
    case Experience::pro:
        return QStringLiteral("pro");
    case Experience::glide:
        return QStringLiteral("glide");
    }
    return QStringLiteral("pro");
}

std::optional<Experience> experienceNamed(const QString& name)
{
    for (Experience experience : kAllExperiences) {
        if (experienceName(experience) == name)
            return experience;
    }
    return std::nullopt;
}

ExperienceNotifier::ExperienceNotifier(Preferences* prefs)
    : StateNotifier(Experience::pro), _prefs(prefs ? prefs : &Preferences::instance())
{
    load();
}

void ExperienceNotifier::load()
{
    try {
        if (!_prefs)
            return;
        if (const std::optional<QString> stored = _prefs->getString(prefsKey())) {
            if (const std::optional<Experience> named = experienceNamed(*stored))
                setState(*named);
        }
    } catch (const std::exception&) {
        // An unreadable value leaves the default.
    }
}

void ExperienceNotifier::setExperience(Experience experience)
{
    setState(experience);
    try {
        if (_prefs)
            _prefs->setString(prefsKey(), experienceName(experience));
    } catch (const std::exception&) {
        // The choice stays for this run.
    }
}

const Provider<ExperienceNotifier> experienceProvider{
    "experienceProvider", [](StateContainer&) { return std::make_unique<ExperienceNotifier>(); }};

} // namespace tolvik
