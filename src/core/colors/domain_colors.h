#pragma once

#include "core/colors/status_hue.h"
#include "core/theme/app_tokens.h"

#include <QColor>
#include <QString>

#include <span>

namespace tolvik {

// The hue of a person or assistant, stable for their id: an unsigned 32-bit
// hash (h = h * 31 + unit over the UTF-16 code units) picks one of eight
// participant hues. An empty id gets the first (violet).
StatusHue participantHue(const QString& id);
// Every hue participantHue picks from.
std::span<const StatusHue> participantHues();
QColor colorForParticipant(const QString& id, Brightness brightness);

// The fill behind a person's initials: the hue at alpha 0.4 over the background.
QColor personFill(const QColor& hue, const QColor& background);

// One of eight colours for people viewing the same item. Its hash wraps to a
// signed 32-bit value and takes the absolute value, so it can pick another slot
// than participantHue for the same id.
QColor collaboratorColor(const QString& id);

// Colours of skill tags, matched exactly ("Developer" is not "developer").
class SkillColors
{
public:
    SkillColors() = delete;
    static StatusHue hueForSkill(const QString& skill);
    static QColor forSkill(const QString& skill, Brightness brightness);
};

// The dot of a server's state; an unknown or absent (null) status is gray.
StatusHue serverStatusHue(const QString& status);
QColor serverStatusColor(Brightness brightness, const QString& status);

struct QuoteGradient
{
    QColor start;
    QColor end;
    bool operator==(const QuoteGradient&) const = default;
};

// Start and end colours of a quote card, chosen by |seed| mod 6.
class QuoteGradientColors
{
public:
    QuoteGradientColors() = delete;
    static QuoteGradient forSeed(qint64 seed);
};

} // namespace tolvik
