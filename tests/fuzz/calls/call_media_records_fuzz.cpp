// Call media records read from outside: the stored call device preferences (a JSON text in the
// preferences file) and the WebRTC statistics reports of the media client. Reading never throws;
// volumes always land in 0..100 and write back the same; the quality summary stays in its ranges.
#include "support/fuzz_support.h"

#include "models/calls/call_quality.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/media/call_media_engine.h"

#include <QList>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;

    const tolvik::CallDevicePrefs prefs = tolvik::CallDevicePrefs::fromJson(*input);
    for (int volume : {prefs.inputVolume, prefs.outputVolume}) {
        if (volume < 0 || volume > 100)
            tolvik::fuzz::fail("device volumes are 0..100", prefs.toString());
    }
    for (int volume : prefs.peerVolumes) {
        if (volume < 0 || volume > 100)
            tolvik::fuzz::fail("peer volumes are 0..100", prefs.toString());
    }
    if (tolvik::CallDevicePrefs::fromJson(prefs.toJson()) != prefs)
        tolvik::fuzz::fail("device preferences written back read back the same", prefs.toString());

    QList<Json> reports;
    if (input->is_array()) {
        for (const Json& report : *input)
            reports.append(report);
    } else {
        reports.append(*input);
    }
    tolvik::CallQualitySampler sampler;
    tolvik::CallQualitySampler::Sample sample;
    sample.rttSeconds = tolvik::CallMediaEngine::rttSecondsOf(reports);
    sampler.add(sample);
    const tolvik::CallMeasuredQuality quality = sampler.summary();
    if (quality.rttMs && (*quality.rttMs < 0 || *quality.rttMs > 60000))
        tolvik::fuzz::fail("a round-trip time is 0..60000 ms", QString::fromStdString(quality.toJson().dump()));
    return 0;
}
