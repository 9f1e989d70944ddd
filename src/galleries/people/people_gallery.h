#pragma once

#include <QWidget>

namespace tolvik {

// A page of the people controls, badges and filled icons with fixture data,
// for screenshots.
class PeopleGallery : public QWidget
{
public:
    explicit PeopleGallery(QWidget* parent = nullptr);
    ~PeopleGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
