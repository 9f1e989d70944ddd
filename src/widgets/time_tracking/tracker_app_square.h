#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tolvik {

// One of five colours for an app name; the same name in any letter case or with blanks around
// it gets the same colour everywhere the tracker shows it.
QColor trackerAppColor(const QString& name);

// A small square in the app's colour.
class TrackerAppSquare : public QWidget
{
public:
    explicit TrackerAppSquare(const QString& name = {}, int size = 12, QWidget* parent = nullptr);
    void setName(const QString& name);
    const QString& name() const { return _name; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
    int _size;
};

} // namespace tolvik
