#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

// A phone page's title: one bold line cut with an ellipsis, then its small
// tags 6 points apart. Takes only the width it needs.
class PhoneHeaderTitle : public QWidget
{
public:
    PhoneHeaderTitle(const QString& title, QList<QWidget*> tags = {}, QWidget* parent = nullptr);
    QString title() const { return _title; }
    QList<QWidget*> tags() const { return _tags; }

private:
    QString _title;
    QList<QWidget*> _tags;
};

} // namespace tolvik
