#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class DocumentService;
class StateContainer;

// Saved browser-test screenshots over fixture data: grouped by test
// ("grouped", as the document panes show them) or one strip ("strip").
class QaEvidenceGalleryScreen : public QWidget
{
public:
    explicit QaEvidenceGalleryScreen(bool grouped, QWidget* parent = nullptr);
    ~QaEvidenceGalleryScreen() override;

private:
    std::unique_ptr<DocumentService> _documents;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
