#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The GitHub workspace app card over fixed answers, for screenshots. Looks:
// "manager" (two linked accounts, the repository list open, rules and
// workflows with their controls), "member" (the same, read-only) and
// "add_workflow" (the "Allow a workflow" panel open over it).
class GitHubWorkspaceAppGallery : public QWidget
{
public:
    explicit GitHubWorkspaceAppGallery(QString look, QWidget* parent = nullptr);
    ~GitHubWorkspaceAppGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Fixture;
    QString _look;
    bool _started = false;
    std::unique_ptr<Fixture> _fixture;
};

// The GitHub import panel with one import running, over fixed answers; for
// screenshots.
class GitHubImportPanelGallery : public QWidget
{
public:
    explicit GitHubImportPanelGallery(QWidget* parent = nullptr);
    ~GitHubImportPanelGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
