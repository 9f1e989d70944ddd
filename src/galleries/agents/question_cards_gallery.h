#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// Question cards of every kind as an agent asks them, some with answers typed
// in: a choice with an own answer, a number out of range, a date outside the
// dates allowed, a scale, a date and time, and the one-question yes/no form.
class QuestionCardsGallery : public QWidget
{
public:
    explicit QuestionCardsGallery(QWidget* parent = nullptr);
    ~QuestionCardsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
