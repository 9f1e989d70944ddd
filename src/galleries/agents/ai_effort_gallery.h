#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class AgentService;

// The per-feature AI effort section with fixture answers: "list", "search"
// (searching "log"), "saving" (a save that never answers), "failed", or
// "panel" (the tier panel of one feature).
class AiEffortGallery : public QWidget
{
public:
    explicit AiEffortGallery(const QString& look, QWidget* parent = nullptr);
    ~AiEffortGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<AgentService> _service;
};

} // namespace tolvik
