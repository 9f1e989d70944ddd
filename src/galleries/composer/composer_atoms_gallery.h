#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class MessageInputState;

// Composers whose text holds mention, group, entity and link atoms, at a
// window width (under 768 the mention atoms are capped).
class ComposerAtomsGallery : public QWidget
{
public:
    explicit ComposerAtomsGallery(int width, QWidget* parent = nullptr);
    ~ComposerAtomsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<MessageInputState>> _states;
};

} // namespace tolvik
