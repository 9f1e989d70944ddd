#pragma once

#include <QString>
#include <QStringList>

namespace tolvik {

// The text figures of the first-run onboarding. Every frame is a few drawn
// lines, each ending with a line break, closed by a line of two blanks, so
// the frames of one figure swap in place.
class AsciiArt
{
public:
    // The egg: plain with a wave mark, cracked with stars, covered in stars.
    static const QStringList& egg_sequence();
    // The egg cracking in three steps, the creature breaking out, the assistant free.
    static const QStringList& hatching_sequence();
    // The assistant: smiling, blinking, smiling, waving.
    static const QStringList& wendo_idle();
    // Two starfields, a pyramid growing in three steps, the finished pyramid with its nameplate.
    static const QStringList& zimo_formation();

    // The first idle frame with the assistant's name under it between tildes.
    static QString namedWendo(const QString& name);
};

} // namespace tolvik
