#include "receiver/coherent_share.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavo::receiver::letter_decoding {

namespace {

// Rounds of the search: the share moves by less than a thousandth after it at the
// strengths the grid reads.
constexpr int kShareRounds = 20;

}  // namespace

double CoherentShare(const std::vector<int>& markSteps, const std::vector<double>& coherent,
                     const std::vector<double>& energy) {
    std::vector<double> lead;  // per mark: the energy's log-likelihood over the coherent one
    for (int step : markSteps) {
        const auto t = static_cast<std::size_t>(step);
        if (coherent[t] != kNoReference)
            lead.push_back(energy[t] - coherent[t]);
    }
    if (lead.empty())
        return kFirstCoherentShare;
    double share = kFirstCoherentShare;
    for (int round = 0; round < kShareRounds; ++round) {
        double sum = 0.0;
        for (double d : lead)
            sum += 1.0 / (1.0 + (1.0 - share) / share * std::exp(std::min(d, 700.0)));
        share = std::clamp(sum / double(lead.size()), kLeastCoherentShare, kMostCoherentShare);
    }
    return share;
}

}  // namespace tavo::receiver::letter_decoding
