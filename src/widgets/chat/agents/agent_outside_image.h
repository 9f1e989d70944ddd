#pragma once

#include "widgets/chat_media/chat_media_services.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class ChatImageLoad;

// Whether a picture named in agent output may be fetched: http or https to a
// public host. Loopback, private and link-local hosts are refused before any
// request, and the fetch itself refuses them on every redirect.
bool agentOutsideImageAllowed(const QString& url);

// A picture from outside the chat storage, drawn cropped to cover its box
// with rounded corners. `Natural` keeps the picture's own proportions at the
// available width; `Cover` fills a fixed height. A picture that fails
// collapses, or shows a broken-image mark when `showBroken` is set.
class AgentOutsideImage : public QWidget
{
    Q_OBJECT

public:
    enum class Fit { natural, cover };

    // `media` fetches the picture through the account's image cache; without it the picture fails.
    AgentOutsideImage(const QString& url, Fit fit, int height, double radius, bool showBroken,
                      const ChatMediaServices& media, QWidget* parent = nullptr);
    ~AgentOutsideImage() override;

    bool isLoaded() const;
    bool hasFailed() const;
    QString url() const { return _url; }

    bool hasHeightForWidth() const override { return _fit == Fit::natural; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    QString _url;
    Fit _fit;
    int _height;
    double _radius;
    bool _showBroken;
    std::unique_ptr<ChatImageLoad> _load;
};

} // namespace tolvik
