#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// Fixture pages of the people search controls: "rows" (person rows, the invite
// row, tags, status lines) and "results" (the results list while loading,
// after a failure, with people, and with an address to invite).
class PeopleSearchGallery : public QWidget
{
public:
    explicit PeopleSearchGallery(const QString& page, QWidget* parent = nullptr);
};

class StateContainer;

// The workspace people picker over a fixture roster, wide or narrow.
class PeoplePickerGallery : public QWidget
{
public:
    explicit PeoplePickerGallery(bool narrow, QWidget* parent = nullptr);
    ~PeoplePickerGallery() override;

private:
    StateContainer* _root;
    StateContainer* _scope;
};

// The mail controls of rooms: the folder lens, the toggles and attachment chips.
class MailControlsGallery : public QWidget
{
public:
    explicit MailControlsGallery(QWidget* parent = nullptr);
};

} // namespace tolvik
