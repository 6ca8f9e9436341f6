// The coherent ratio's share, learned from a reading's marks: all of it the reference can
// earn where every mark's phase is foretold, little where none is, about the part foretold
// in between; and only the reading's marks count.

#include "receiver/coherent_share.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_name.h"

namespace tavo::receiver::letter_decoding {
namespace {

struct ShareCase {
    std::string name;
    int foretold;  // marks whose coherent ratio beats their energy's by 6 nats
    int misled;    // marks whose energy's ratio beats their coherent one by 6 nats
    int unreferenced;
    double least, most;  // where the share must come out
};

void PrintTo(const ShareCase& row, std::ostream* out) {
    *out << row.name;
}

class CoherentShareTest : public testing::TestWithParam<ShareCase> {};

TEST_P(CoherentShareTest, IsThePartOfTheMarksTheReferenceForetells) {
    const ShareCase& c = GetParam();
    // Every other step lies between the marks, with a reference that would claim it all.
    std::vector<double> coherent, energy;
    std::vector<int> marks;
    const auto add = [&](double coherentRatio, double energyRatio) {
        marks.push_back(static_cast<int>(coherent.size()));
        coherent.push_back(coherentRatio);
        energy.push_back(energyRatio);
        coherent.push_back(100.0);
        energy.push_back(-100.0);
    };
    for (int i = 0; i < c.foretold; ++i)
        add(20.0, 14.0);
    for (int i = 0; i < c.misled; ++i)
        add(8.0, 14.0);
    for (int i = 0; i < c.unreferenced; ++i)
        add(kNoReference, 14.0);
    const double share = CoherentShare(marks, coherent, energy);
    EXPECT_GE(share, c.least);
    EXPECT_LE(share, c.most);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, CoherentShareTest,
    testing::Values(
        ShareCase{"EveryPhaseForetold", 40, 0, 0, kMostCoherentShare, kMostCoherentShare},
        ShareCase{"NoPhaseForetold", 0, 40, 0, kLeastCoherentShare, kLeastCoherentShare},
        ShareCase{"HalfForetold", 20, 20, 0, 0.45, 0.55},
        ShareCase{"MarksWithoutAReferenceSayNothing", 30, 10, 40, 0.7, 0.8},
        ShareCase{"NoReferenceAtAll", 0, 0, 40, kFirstCoherentShare, kFirstCoherentShare}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo::receiver::letter_decoding
