#include "receiver/letter_frame_model.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "receiver/morse_code.h"

namespace tavo::receiver::letter_decoding {

namespace {

// Log weights (priors) of a letter, one of 26, and of a character after the frame, one of
// 36: a reading with more letters pays for each, so two short letters do not pass for one
// long one just because the slack between them lines their marks up a little better.
const double kLetterWeight = -std::log(double(kLetters));
const double kAfterWeight = -std::log(double(kCharacters));
// Log prior of a 12th letter a letter gap after the 11th. The call sign has been read, so
// this is the beacon, and the beacon sends 11 letters: a longer text is a misreading, one
// in a hundred readings at most. Without it, a frame ending in a fade would share its
// confidence with a 12th letter made of the noise after it; a real letter there still
// outweighs it many times over.
const double kOverrunWeight = std::log(0.01);

// Edges to every one of the first `count` characters, each to state `next`.
std::vector<trellis::Edge> AnyOf(int count, int next, double w) {
    std::vector<trellis::Edge> edges;
    for (int l = 0; l < count; ++l)
        edges.push_back({l, next, w});
    return edges;
}

}  // namespace

const std::array<LetterShape, kCharacters>& Shapes() {
    static const std::array<LetterShape, kCharacters> shapes = [] {
        std::array<LetterShape, kCharacters> all;
        for (std::size_t i = 0; i < kCharacters; ++i) {
            const CharacterTiming timing = TimingOf(
                i < kLetters ? static_cast<char>('A' + i) : static_cast<char>('0' + i - kLetters));
            for (const Mark& mark : timing.marks) {
                for (int u = 0; u < mark.length; ++u)
                    all[i].unitSteps.push_back((mark.start + u) * kStepsPerUnit);
                (mark.length == 1 ? all[i].dotSteps : all[i].dashSteps)
                    .push_back(mark.start * kStepsPerUnit);
            }
            all[i].steps = timing.units * kStepsPerUnit;
        }
        return all;
    }();
    return shapes;
}

trellis::Model FrameModel() {
    trellis::Model m;
    m.branches.assign(kStates, {});
    m.finalWeight.assign(kStates, trellis::kNone);
    const auto letters = [](int next, double w) { return AnyOf(kLetters, next, w); };
    const auto characters = [](int next, double w) { return AnyOf(kCharacters, next, w); };
    const std::vector<trellis::Gap> quietAfterWordGap = {
        {kWordGapUnits * kStepsPerUnit + kSlackSteps, 0.0}};
    const std::vector<trellis::Gap> none = {{0, 0.0}};
    // The call sign is followed by a word gap; letters by a letter or a word gap.
    m.branches[0].push_back(
        {trellis::GapsOf({kWordGapUnits}, kStepsPerUnit, kSlackSteps), letters(1, kLetterWeight)});
    for (int k = 1; k < kFrameLetters; ++k)
        m.branches[static_cast<std::size_t>(k)].push_back(
            {trellis::GapsOf({kLetterGapUnits, kWordGapUnits}, kStepsPerUnit, kSlackSteps),
             letters(k + 1, kLetterWeight)});
    m.branches[kFrameRead] = {{trellis::GapsOf({kLetterGapUnits}, kStepsPerUnit, kSlackSteps),
                               letters(kOverrun, kOverrunWeight + kLetterWeight)},
                              {trellis::GapsOf({kWordGapUnits}, kStepsPerUnit, kSlackSteps),
                               characters(kAfter, kAfterWeight)},
                              {quietAfterWordGap, {{kQuietStep, kAfterQuiet, 0.0}}}};
    for (auto [chars, quiet] :
         {std::pair{kOverrun, kOverrunQuiet}, std::pair{kAfter, kAfterQuiet}}) {
        m.branches[static_cast<std::size_t>(chars)] = {
            {trellis::GapsOf({kLetterGapUnits, kWordGapUnits}, kStepsPerUnit, kSlackSteps),
             characters(chars, kAfterWeight)},
            {quietAfterWordGap, {{kQuietStep, quiet, 0.0}}}};
        m.branches[static_cast<std::size_t>(quiet)] = {{none, characters(chars, kAfterWeight)},
                                                       {none, {{kQuietStep, quiet, 0.0}}}};
    }
    for (State s : {kFrameRead, kOverrun, kOverrunQuiet, kAfter, kAfterQuiet})
        m.finalWeight[static_cast<std::size_t>(s)] = 0.0;
    m.entries.push_back({0, 0, 0.0});
    m.length.assign(kCharacters + 1, 1);
    m.score.assign(kCharacters + 1, {});
    for (int l = 0; l < kCharacters; ++l)
        m.length[static_cast<std::size_t>(l)] = Shapes()[static_cast<std::size_t>(l)].steps;
    return m;
}

}  // namespace tavo::receiver::letter_decoding

namespace tavo::receiver {

namespace {

// Units of the longest letters (J, Q, Y).
constexpr int kLongestLetterUnits = 13;

}  // namespace

double LongestFrameUnits() {
    return kWordGapUnits + kFrameLetters * (kLongestLetterUnits + kWordGapUnits) + 1.0;
}

}  // namespace tavo::receiver
