#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The GitHub username card with no saved login and a connected GitHub
// account, so the suggestion shows; for screenshots.
class GitHubUsernameGallery : public QWidget
{
public:
    explicit GitHubUsernameGallery(QWidget* parent = nullptr);
    ~GitHubUsernameGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
