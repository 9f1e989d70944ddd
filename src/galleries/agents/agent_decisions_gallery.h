#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The cards that answer an agent: a single e-mail approval, a paged card of
// approvals and questions, a share proposal, an undo link, decided results
// and the approval bodies by preview type.
class AgentDecisionsGallery : public QWidget
{
public:
    explicit AgentDecisionsGallery(QWidget* parent = nullptr);
    ~AgentDecisionsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
