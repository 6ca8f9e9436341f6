/*
 * Walks the buffer one frame at a time, turns each channel's sample into a float and appends the
 * average of the channels to the output.
 */
#include "ui/audio_samples.h"

#include <cstring>

namespace tavo::ui {

namespace {

// Copied with memcpy because `at` may not be aligned for Sample.
template <class Sample>
Sample Load(const char* at) {
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

float ToFloat(QAudioFormat::SampleFormat format, const char* at) {
    switch (format) {
        case QAudioFormat::UInt8:
            // Unsigned bytes rest at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
            return (static_cast<float>(Load<unsigned char>(at)) - 128.0f) / 128.0f;
        case QAudioFormat::Int16:
            return static_cast<float>(Load<qint16>(at)) / 32768.0f;
        case QAudioFormat::Int32:
            return static_cast<float>(static_cast<double>(Load<qint32>(at)) / 2147483648.0);
        case QAudioFormat::Float:
            return Load<float>(at);
        default:
            return 0.0f;
    }
}

}  // namespace

void AppendMonoSamples(const QAudioFormat& format, const char* bytes, qsizetype size,
                       std::vector<float>& out) {
    const int channels = format.channelCount();
    const int sampleBytes = format.bytesPerSample();
    // A format that is not set has no size; a frame of zero bytes would keep the loop below from
    // ending.
    if (channels <= 0 || sampleBytes <= 0)
        return;
    const qsizetype frameBytes = qsizetype(channels) * sampleBytes;
    const QAudioFormat::SampleFormat kind = format.sampleFormat();
    // Ten bytes of 16-bit stereo, four to a frame, give two samples; the last two bytes are left.
    for (qsizetype at = 0; at + frameBytes <= size; at += frameBytes) {
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += ToFloat(kind, bytes + at + qsizetype(channel) * sampleBytes);
        // The average, not the sum, keeps two loud channels within full scale.
        out.push_back(sum / static_cast<float>(channels));
    }
}

}  // namespace tavo::ui
