#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace tolvik {

class AgentService;
class Preferences;
class StateContainer;

// Fixture usage answers ("data", "empty" or "error"); nothing is sent.
std::unique_ptr<AgentService> makeAiUsageGalleryService(const QString& look);

// The AI usage card with fixture answers: "data" (a month with a forecast),
// "empty", "error", or "mode" (the AI mode section alone).
class AiUsageGallery : public QWidget
{
public:
    explicit AiUsageGallery(const QString& look, QWidget* parent = nullptr);
    ~AiUsageGallery() override;

private:
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<AgentService> _service;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
