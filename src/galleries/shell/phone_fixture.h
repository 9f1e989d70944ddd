#pragma once

#include <QWidget>

namespace tolvik {

class PhoneLayout;

// The phone layout with fixture data (the calendar section, seven upcoming
// entries, badges on chats and goals), for screenshots and the eye.
class PhoneFixture : public QWidget
{
public:
    explicit PhoneFixture(QWidget* parent = nullptr);
    PhoneLayout* layout() const { return _layout; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PhoneLayout* _layout = nullptr;
};

} // namespace tolvik
