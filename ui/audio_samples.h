#pragma once

// Sound-card bytes to the receiver's samples: any of Qt's sample formats and any number
// of channels, mixed down to mono floats at full scale +-1.

#include <QAudioFormat>
#include <vector>

namespace tavo::ui {

// Appends the mono samples of the whole frames in `bytes` (`size` bytes of `format`) to
// `out`. A partial frame at the end is left out: Qt hands over whole frames.
void AppendMonoSamples(const QAudioFormat& format, const char* bytes, qsizetype size,
                       std::vector<float>& out);

}  // namespace tavo::ui
