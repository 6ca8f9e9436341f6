/*
 * Has an external program key the script as an audio tone, then recovers from that tone when the
 * key was down. The text goes through a scratch directory to ebook2cw, and its Ogg file is read
 * back through the receiver's own recording reader. A sliding mean square turns the tone into an
 * envelope from 0 to 1, and the envelope's marks are counted off against the script to time each
 * line.
 */
#include "ebook2cw_keying.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "receiver/audio_source.h"

namespace tavo::testing_support {

namespace {

// The tone ebook2cw keys; any will do, it is only demodulated again.
constexpr int kToneHz = 800;

}  // namespace

// The early returns leave the sample rate set and both the envelope and the lines empty.
Keying KeyWithEbook2cw(const std::vector<ScriptLine>& script, const Ebook2cwSettings& settings,
                       double sampleRate, double leadSeconds, const std::string& scratchDir) {
    Keying keying;
    keying.sampleRate = sampleRate;
    {
        // The enclosing braces close the stream, which flushes the file before ebook2cw reads it.
        std::ofstream text(scratchDir + "/lines.txt");
        for (const ScriptLine& line : script)
            text << line.text << (settings.blankLines ? "\n\n" : "\n");
    }
    // -p: no <BT> between paragraphs; -c NONE: one file, not split into chapters.
    const std::string command =
        "cd '" + scratchDir + "' && rm -f keyed*.ogg && ebook2cw -O -p -c NONE -w " +
        std::to_string(settings.wpm) + " -f " + std::to_string(kToneHz) + " -s " +
        std::to_string(int(sampleRate)) + " -o keyed lines.txt >/dev/null 2>&1";
    // The old output is removed first, so a file from an earlier run can't pass for this one's.
    if (std::system(command.c_str()) != 0)
        return keying;
    std::string error;
    auto source = receiver::OpenRecording(scratchDir + "/keyed0000.ogg", error);
    if (!source)
        return keying;
    std::vector<float> tone;
    std::vector<float> block(8192);
    while (std::size_t n = source->Read(block.data(), block.size()))
        tone.insert(tone.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));

    // Envelope: the mean square over two tone periods, centred, as an amplitude.
    const auto window = static_cast<std::size_t>(std::lround(2.0 * sampleRate / kToneHz));
    const auto lead = static_cast<std::size_t>(leadSeconds * sampleRate);
    std::vector<float> envelope(lead + tone.size(), 0.0f);
    double sum = 0.0;
    float peak = 0.0f;
    // At 48000 Hz the window is 120 samples, two whole periods of 800 Hz, so the sum doesn't
    // ripple with the tone. Each result is stored 60 samples back to centre it, and the loop runs
    // 60 samples past the tone to fill the envelope's end.
    for (std::size_t i = 0; i < tone.size() + window / 2; ++i) {
        if (i < tone.size())
            sum += double(tone[i]) * tone[i];
        if (i >= window)
            sum -= double(tone[i - window]) * tone[i - window];
        if (i >= window / 2) {
            // A sine of amplitude a has mean square a * a / 2, hence the factor 2. Rounding in the
            // running sum can leave it just below zero in silence, where the square root would
            // give NaN.
            const auto v = static_cast<float>(std::sqrt(std::max(0.0, 2.0 * sum / double(window))));
            envelope[lead + i - window / 2] = v;
            peak = std::max(peak, v);
        }
    }
    // Scales key-down to about 1, which the 0.5 threshold below counts on; the small floor avoids
    // dividing by zero when all is silent.
    for (float& v : envelope)
        v = std::min(1.0f, v / std::max(peak, 1e-6f));

    // Each line's start and end from its marks: the k-th key-down run belongs to the line
    // whose marks it completes.
    std::vector<std::pair<double, double>> marks;
    bool down = false;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        if (!down && envelope[i] > 0.5f)
            marks.push_back({double(i) / sampleRate, 0.0});
        if (down && envelope[i] <= 0.5f)
            marks.back().second = double(i) / sampleRate;
        down = envelope[i] > 0.5f;
    }
    // `at` is the first mark not yet given to a line. "DE" has four marks and "K" three, so they
    // take marks 0 to 3 and 4 to 6. With too few marks left, or a line with none, matching stops:
    // `lines` is then shorter than the script, though the envelope is kept whole.
    std::size_t at = 0;
    for (const ScriptLine& line : script) {
        std::size_t count = 0;
        for (const auto& span : NominalSpans(line.text))
            count += span.first ? 1 : 0;
        if (count == 0 || at + count > marks.size())
            break;
        keying.lines.push_back(
            {line.text, line.beacon, marks[at].first, marks[at + count - 1].second});
        at += count;
    }
    keying.envelope = std::move(envelope);
    return keying;
}

}  // namespace tavo::testing_support
