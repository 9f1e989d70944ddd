#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik::devbackend {

// A small stand-in for the media service on 127.0.0.1: participants join over its signalling
// WebSocket with a token, publish over one webrtcbin each, and get everyone else's tracks on
// another, the RTP forwarded as it came (nothing decoded).
class MediaForwarder : public QObject
{
    Q_OBJECT
public:
    struct Grant
    {
        QString room;
        QString identity;
    };
    // Who a token admits; nothing refuses the join with 401 at the upgrade. The token comes as
    // "Authorization: Bearer <token>" (the service's clients) or as the "access_token" query item.
    using Admit = std::function<std::optional<Grant>(const QString& token)>;

    struct Options
    {
        // Seconds, as the join answer tells them to the client: how often it pings, and how long
        // it waits for an answer before it takes the link as lost.
        int pingIntervalSeconds = 5;
        int pingTimeoutSeconds = 15;
        // The port it listens on; 0: any free one.
        quint16 port = 0;
    };

    explicit MediaForwarder(Admit admit, QObject* parent = nullptr);
    MediaForwarder(Admit admit, Options options, QObject* parent = nullptr);
    ~MediaForwarder() override;

    // False when webrtcbin is missing or the port would not open.
    bool start();
    // "http://127.0.0.1:<port>", as media credentials carry it.
    QString url() const;
    int participantCount() const;
    // Held, it is as a service whose process is stopped: it reads no signalling, takes no new
    // connection and forwards no media, and what came meanwhile is taken in order once it goes on.
    void setHeld(bool held);
    bool held() const;
    // Elements in the forwarding pipeline: none once everyone has left and the last branches are
    // taken out (which happens on later turns of the event loop).
    int elementCount() const;

    // What it holds at one moment, read on its own thread (the packet counts are the streaming
    // threads', read as they stand): for a log when someone's media never arrives.
    struct TrackState
    {
        QString sid;
        QString kind;   // "audio", "video"
        QString source; // "camera", "microphone", "screenShare"...
        bool muted = false;
        bool forwarded = false; // its RTP has come and goes into the forwarding tee
        quint64 packetsIn = 0;  // from the publisher, counted since it came
    };
    struct LinkState
    {
        QString from;     // the publisher's identity
        QString trackSid; // empty when the forwarder could not tell which track it is
        QString source;   // as in TrackState; empty with no track
        quint64 packets = 0; // handed to this subscriber's connection
        // The mid of the section it is sent in; empty while its transceiver has none (webrtcbin
        // holds what it is handed until then).
        QString mid;
    };
    struct ParticipantState
    {
        QString identity;
        QString sid;
        QString room;
        QList<TrackState> tracks;   // what it publishes
        QList<LinkState> linked;    // what is forwarded to it
        QList<LinkState> waiting;   // linked once its negotiation in flight ends
        bool offerOut = false;      // an offer to it waits for its answer
        bool offerAgain = false;    // another offer is due after that one
        bool offerOnCaps = false;   // an offer waits for a linked track's caps
        QString subscriberSignaling; // webrtcbin's states of the connection it receives on
        QString subscriberConnection;
        QString subscriberIce;
        QString publisherConnection; // of the one it publishes on
        QString publisherIce;
    };
    QList<ParticipantState> state() const;
    // The same as lines of text, one participant after another.
    QString describe() const;

    struct Private;

private:
    std::unique_ptr<Private> _d;
};

} // namespace tolvik::devbackend
