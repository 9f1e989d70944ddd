#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;
class WendoMonitorService;

// The assistant monitor with fixture data, on one of its tabs
// ("overview", "runs" with a run open, "limits").
class WendoMonitorGallery : public QWidget
{
public:
    explicit WendoMonitorGallery(const QString& tab, QWidget* parent = nullptr);
    ~WendoMonitorGallery() override;

private:
    std::unique_ptr<WendoMonitorService> _service;
    std::unique_ptr<StateContainer> _root;
};

// A workspace's AI limit blocks: a capped, tripped workspace with its
// breakdown, one without a ceiling, and one whose record failed to load.
class WorkspaceAiLimitGallery : public QWidget
{
public:
    explicit WorkspaceAiLimitGallery(QWidget* parent = nullptr);
    ~WorkspaceAiLimitGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
