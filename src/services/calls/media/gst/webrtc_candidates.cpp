#include "services/calls/media/gst/webrtc_candidates.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace tolvik {

QString localMidOf(GstElement* webrtc, unsigned mline)
{
    GstWebRTCSessionDescription* local = nullptr;
    g_object_get(webrtc, "local-description", &local, nullptr);
    if (!local)
        return {};
    QString mid;
    if (local->sdp && mline < gst_sdp_message_medias_len(local->sdp)) {
        if (const char* value = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(local->sdp, mline), "mid"))
            mid = QString::fromUtf8(value);
    }
    gst_webrtc_session_description_free(local);
    return mid;
}

QString candidateInitJson(const QString& candidate, const QString& mid, int mlineIndex)
{
    QJsonObject init{{QStringLiteral("candidate"), candidate}, {QStringLiteral("sdpMLineIndex"), mlineIndex}};
    if (!mid.isEmpty())
        init.insert(QStringLiteral("sdpMid"), mid);
    return QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
}

std::optional<CandidateInit> readCandidateInit(const QString& json)
{
    const QJsonObject init = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString candidate = init.value(QStringLiteral("candidate")).toString();
    if (candidate.isEmpty())
        return std::nullopt;
    const QJsonValue index = init.value(QStringLiteral("sdpMLineIndex"));
    if (index.isDouble()) {
        const int line = index.toInt(-1);
        if (line < 0 || line > 1024)
            return std::nullopt;
        return CandidateInit{candidate, line};
    }
    if (!init.value(QStringLiteral("sdpMid")).isString())
        return std::nullopt;
    return CandidateInit{candidate, 0};
}

} // namespace tolvik
