#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// The experience mode chosen on the alpha channel. Stored and shown only:
// nothing else in the app reads it yet.
enum class Experience { pro, glide };

inline constexpr Experience kAllExperiences[] = {Experience::pro, Experience::glide};

// "Pro", "Glide".
QString experienceDisplayName(Experience experience);
// "pro", "glide": how the choice is stored.
QString experienceName(Experience experience);
std::optional<Experience> experienceNamed(const QString& name);

// The device's experience under "experience"; pro until a stored mode is read.
class ExperienceNotifier final : public StateNotifier<Experience>
{
public:
    static QString prefsKey() { return QStringLiteral("experience"); }

    // `prefs`: none is the process store.
    explicit ExperienceNotifier(Preferences* prefs = nullptr);

    // Shows the choice at once, then stores it; a failed write is ignored.
    void setExperience(Experience experience);

private:
    void load();

    QPointer<Preferences> _prefs;
};

extern const Provider<ExperienceNotifier> experienceProvider;

} // namespace tolvik
