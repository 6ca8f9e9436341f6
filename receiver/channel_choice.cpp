#include "receiver/channel_choice.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "receiver/fft.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// Spectra about 85 ms long (bins of about 12 Hz, as narrow as a keyed tone's main lobe at
// 35 WPM), averaged six at a time: half a second, over which a keyed tone stands out
// whatever its keying.
constexpr double kBlockSeconds = 0.085;
constexpr int kBlocksAveraged = 6;
// A channel's clearness is the mean tone prominence of its clearest tenth of half
// seconds: a beacon keys for a small part of a pass.
constexpr double kClearestShare = 0.1;
// A channel this much clearer than every other is taken alone: noise alone varies far
// less than this between channels, a tone some 10 dB over the noise in a bin is many
// times clearer.
constexpr double kClearerFactor = 1.5;

std::size_t BlockSize(int rate) {
    std::size_t size = 4;
    while (double(size) < kBlockSeconds * rate)
        size *= 2;
    return size;
}

// The strongest bin over the median bin of the tone band in one averaged spectrum.
double Prominence(std::vector<double>& band) {
    const double peak = *std::max_element(band.begin(), band.end());
    auto middle = band.begin() + static_cast<std::ptrdiff_t>(band.size() / 2);
    std::nth_element(band.begin(), middle, band.end());
    return *middle > 0.0 ? peak / *middle : 0.0;
}

double Clearness(std::vector<double>& prominences) {
    if (prominences.empty())
        return 0.0;
    std::sort(prominences.begin(), prominences.end(), std::greater<>());
    const std::size_t count = std::max<std::size_t>(
        1, static_cast<std::size_t>(double(prominences.size()) * kClearestShare));
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += prominences[i];
    return sum / double(count);
}

}  // namespace

std::vector<float> ChannelWeights(const std::string& path, int channels) {
    const auto count = static_cast<std::size_t>(std::max(1, channels));
    std::vector<float> equal(count, 1.0f / float(count));
    // Only a file can be read twice: a pipe's samples would be used up.
    std::error_code error;
    if (count == 1 || !std::filesystem::is_regular_file(path, error))
        return equal;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return equal;
    if (info.channels != channels || info.samplerate <= 0) {
        sf_close(file);
        return equal;
    }
    const std::size_t size = BlockSize(info.samplerate);
    const double binHz = double(info.samplerate) / double(size);
    const auto firstBin = static_cast<std::size_t>(std::ceil(kLowestToneHz / binHz));
    const auto lastBin =
        std::min(size / 2, static_cast<std::size_t>(std::floor(kHighestToneHz / binHz)));
    Fft fft(size);
    std::vector<float> window(size);
    for (std::size_t n = 0; n < size; ++n)
        window[n] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(n) / double(size)));

    std::vector<float> interleaved(size * count), block(size), power(size / 2 + 1);
    std::vector<std::vector<double>> sums(count, std::vector<double>(lastBin - firstBin + 1, 0.0));
    std::vector<std::vector<double>> prominences(count);
    std::vector<double> band;
    int blocks = 0;
    while (sf_readf_float(file, interleaved.data(), static_cast<sf_count_t>(size)) ==
           static_cast<sf_count_t>(size)) {
        for (std::size_t c = 0; c < count; ++c) {
            for (std::size_t n = 0; n < size; ++n)
                block[n] = interleaved[n * count + c] * window[n];
            fft.Power(block.data(), power.data());
            for (std::size_t k = firstBin; k <= lastBin; ++k)
                sums[c][k - firstBin] += power[k];
        }
        if (++blocks < kBlocksAveraged)
            continue;
        for (std::size_t c = 0; c < count; ++c) {
            band = sums[c];
            prominences[c].push_back(Prominence(band));
            std::fill(sums[c].begin(), sums[c].end(), 0.0);
        }
        blocks = 0;
    }
    sf_close(file);

    std::vector<double> clearness(count);
    for (std::size_t c = 0; c < count; ++c)
        clearness[c] = Clearness(prominences[c]);
    const auto best = static_cast<std::size_t>(
        std::max_element(clearness.begin(), clearness.end()) - clearness.begin());
    for (std::size_t c = 0; c < count; ++c) {
        if (c != best && clearness[best] < kClearerFactor * clearness[c])
            return equal;
    }
    std::vector<float> alone(count, 0.0f);
    alone[best] = 1.0f;
    return alone;
}

}  // namespace tavo::receiver
