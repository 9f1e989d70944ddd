#pragma once

#include <QObject>
#include <QString>

namespace tolvik {

// The text of an editable field held apart from the field, so an owner can
// read, set and clear it and more than one field can follow it.
class TextController : public QObject
{
    Q_OBJECT

public:
    explicit TextController(const QString& text = {}, QObject* parent = nullptr);

    QString text() const { return _text; }
    // Tells textChanged only when the text really changes.
    void setText(const QString& text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString _text;
};

} // namespace tolvik
