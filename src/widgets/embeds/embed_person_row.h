#pragma once

#include "models/embeds/embed_answers.h"

#include <QStringList>
#include <QWidget>

class QLabel;

namespace tolvik {

// The badges of one end user, in the order shown.
QStringList embedPersonMarks(const EmbedEndUser& person);

// One end user: the name (or the external id when there is none) with its
// badges; below it the company and, beside a name, the external id; the date
// it first came at the right.
class EmbedPersonRow : public QWidget
{
public:
    explicit EmbedPersonRow(const EmbedEndUser& person, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return _name; }
    QLabel* detailLabel() const { return _detail; } // none without a second line
    QLabel* dateLabel() const { return _date; }     // none without a readable time
    const QStringList& marks() const { return _marks; }

private:
    QLabel* _name = nullptr;
    QLabel* _detail = nullptr;
    QLabel* _date = nullptr;
    QStringList _marks;
};

} // namespace tolvik
