#pragma once

#include <QWidget>

#include <memory>

class QPaintEvent;

namespace tolvik {

class Clock;
class Scheduler;

// The website embeds settings with two fixture embeds: one open, whose secret
// was just rotated (both notice lines), and one closed with a failed write.
class EmbedsSectionGallery : public QWidget
{
public:
    explicit EmbedsSectionGallery(QWidget* parent = nullptr);
    ~EmbedsSectionGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Scheduler> _scheduler;
};

} // namespace tolvik
