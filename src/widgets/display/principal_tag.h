#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class TagPill;

// The small tag beside a found person ("Member", "Guest", "Agent", ...):
// emphasised in the warning tint, else quiet ink on an ink fill.
class PrincipalTag : public QWidget
{
public:
    PrincipalTag(const QString& label, bool emphasised = false, QWidget* parent = nullptr);

    TagPill* pill() const { return _pill; }
    bool isEmphasised() const { return _emphasised; }

private:
    TagPill* _pill;
    bool _emphasised;
};

} // namespace tolvik
