#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// One skill as a small pill in the skill's own colour.
class SkillTag : public QWidget
{
    Q_OBJECT

public:
    explicit SkillTag(const QString& skillKey, QWidget* parent = nullptr);
    const QString& text() const { return _text; }

    // A skill key in display words: each piece between "_" starts with a
    // capital, the rest kept ("product_manager" -> "Product Manager",
    // "data science" -> "Data science").
    static QString label(const QString& skillKey);

private:
    QString _text;
};

} // namespace tolvik
