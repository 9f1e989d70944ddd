#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// A skill key in display words: "machine_learning" -> "Machine Learning".
QString skillDisplayName(const QString& skillKey);

// One skill as a small tinted pill.
class SkillTag : public QWidget
{
    Q_OBJECT

public:
    explicit SkillTag(const QString& skillKey, QWidget* parent = nullptr);
    const QString& text() const { return _text; }

private:
    QString _text;
};

} // namespace tolvik
