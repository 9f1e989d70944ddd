#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class RewardCelebrationHost;
class RewardCelebrationNotifier;
class RewardPopupStillTime;

// A reward card over a room with a half-typed message: two messages and a document merged on one
// card, with a workspace token named only by the event's label.
class RewardPopupGallery : public QWidget
{
public:
    explicit RewardPopupGallery(QWidget* parent = nullptr);
    ~RewardPopupGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<RewardPopupStillTime> _time;
    std::unique_ptr<RewardCelebrationNotifier> _celebration;
    std::unique_ptr<RewardCelebrationHost> _host;
};

} // namespace tolvik
