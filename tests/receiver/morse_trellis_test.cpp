// The trellis on synthetic scores: its best reading and its sum over all readings agree
// with plain enumeration of every reading, the masses of each position's symbols add up to
// the whole, and a planted reading is found however the scores around it are drawn.

#include "receiver/morse_trellis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/param_name.h"

namespace tavo {
namespace {

namespace trellis = receiver::trellis;

struct ChainCase {
    std::string name;
    int steps;
    std::vector<int> lengths;  // per symbol
    std::vector<trellis::Gap> gaps;
    int positions;       // symbols in a reading
    bool endAtLastStep;  // readings must end exactly at `steps`
    std::uint64_t seed;
};

// A chain: state k has read k symbols; any symbol after any gap; the reading ends after
// `positions` symbols.
trellis::Model Chain(const ChainCase& c) {
    std::mt19937_64 random(c.seed);
    std::normal_distribution<double> normal(0.0, 3.0);
    trellis::Model m;
    m.steps = c.steps;
    m.length = c.lengths;
    for (std::size_t s = 0; s < c.lengths.size(); ++s) {
        std::vector<double> score(static_cast<std::size_t>(c.steps));
        for (double& v : score)
            v = normal(random);
        m.score.push_back(score);
    }
    m.branches.assign(static_cast<std::size_t>(c.positions + 1), {});
    for (int k = 0; k < c.positions; ++k) {
        trellis::Branch branch{c.gaps, {}};
        for (int s = 0; s < int(c.lengths.size()); ++s)
            branch.edges.push_back({s, k + 1, -0.5 * s});
        m.branches[static_cast<std::size_t>(k)].push_back(branch);
    }
    m.finalWeight.assign(static_cast<std::size_t>(c.positions + 1), trellis::kNone);
    m.finalWeight.back() = 0.0;
    if (c.endAtLastStep)
        m.finalFrom.assign(m.finalWeight.size(), c.steps);
    m.entries.push_back({0, 0, 0.0});
    return m;
}

// Every reading of the chain, by plain recursion: `visit(score)`.
void Enumerate(const trellis::Model& m, const ChainCase& c, int k, int end, double score,
               const std::function<void(double)>& visit) {
    if (k == c.positions) {
        if (!c.endAtLastStep || end == c.steps)
            visit(score);
        return;
    }
    for (const trellis::Gap& gap : c.gaps) {
        const int start = end + gap.steps;
        if (start >= c.steps)
            continue;
        for (std::size_t s = 0; s < c.lengths.size(); ++s) {
            const double v = m.score[s][static_cast<std::size_t>(start)];
            Enumerate(m, c, k + 1, std::min(c.steps, start + c.lengths[s]),
                      score + gap.logWeight - 0.5 * double(s) + v, visit);
        }
    }
}

class ChainTest : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainTest, AgreesWithEnumeration) {
    const ChainCase& c = GetParam();
    const trellis::Model m = Chain(c);
    double best = trellis::kNone, sum = trellis::kNone;
    std::size_t readings = 0;
    Enumerate(m, c, 0, 0, 0.0, [&](double v) {
        best = std::max(best, v);
        sum = trellis::LogAdd(sum, v);
        ++readings;
    });
    ASSERT_GT(readings, 0u);

    const trellis::Path path = trellis::BestPath(m);
    EXPECT_NEAR(path.score, best, 1e-9);
    ASSERT_EQ(path.symbols.size(), std::size_t(c.positions));
    // The path's own score, recomputed from its symbols, is the best.
    double again = 0.0;
    int end = 0;
    for (const trellis::Placed& p : path.symbols) {
        const int gap = p.start - end;
        const auto it = std::find_if(c.gaps.begin(), c.gaps.end(),
                                     [&](const trellis::Gap& g) { return g.steps == gap; });
        ASSERT_NE(it, c.gaps.end()) << "gap " << gap;
        again +=
            it->logWeight - 0.5 * p.symbol + m.score[std::size_t(p.symbol)][std::size_t(p.start)];
        end = p.end;
    }
    EXPECT_NEAR(again, best, 1e-9);

    const trellis::Tables forward = trellis::Forward<trellis::LogSumExp>(m);
    const double total = trellis::Total<trellis::LogSumExp>(m, forward, m.finalWeight);
    EXPECT_NEAR(total, sum, 1e-9);
    EXPECT_NEAR(
        trellis::Total<trellis::MaxPlus>(m, trellis::Forward<trellis::MaxPlus>(m), m.finalWeight),
        best, 1e-9);

    // Every reading has exactly one symbol at each position: the masses of each position
    // add up to the total, whichever way they are cut.
    const trellis::Tables backward = trellis::Backward<trellis::LogSumExp>(m, m.finalWeight);
    EXPECT_NEAR(backward.end[0][0], sum, 1e-9);
    std::vector<double> perPosition(static_cast<std::size_t>(c.positions), trellis::kNone);
    trellis::ForEachMass(m, forward, backward, [&](int state, int, int, double mass) {
        perPosition[static_cast<std::size_t>(state)] =
            trellis::LogAdd(perPosition[static_cast<std::size_t>(state)], mass);
    });
    for (double p : perPosition)
        EXPECT_NEAR(p, sum, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, ChainTest,
    testing::Values(
        ChainCase{"OneSymbolOneGap", 12, {2}, {{1, 0.0}}, 3, false, 1},
        ChainCase{"TwoSymbolsTwoGaps", 30, {2, 4}, {{1, -0.7}, {3, -0.7}}, 4, false, 2},
        ChainCase{
            "ManySymbolsSlack", 40, {1, 3, 5}, {{2, -1.1}, {3, -1.1}, {4, -1.1}}, 5, false, 3},
        ChainCase{"EndsAtLastStep", 21, {2, 3}, {{1, 0.0}, {2, -0.3}}, 5, true, 4},
        ChainCase{"LastSymbolCutByWindow", 17, {3, 6}, {{2, 0.0}}, 3, true, 5}),
    testing_support::ParamName());

struct LogAddCase {
    std::string name;
    double a, b;
};

class LogAddTest : public testing::TestWithParam<LogAddCase> {};

// The sum of two probabilities given as logs, either way round, near and far apart (where
// exp of their difference underflows, the larger alone), against the sum worked out in
// long double.
TEST_P(LogAddTest, AddsTheProbabilities) {
    const LogAddCase& c = GetParam();
    const long double larger = std::max(c.a, c.b), smaller = std::min(c.a, c.b);
    const long double expected = larger + std::log1p(std::exp(smaller - larger));
    EXPECT_DOUBLE_EQ(trellis::LogAdd(c.a, c.b), static_cast<double>(expected));
    EXPECT_DOUBLE_EQ(trellis::LogAdd(c.b, c.a), static_cast<double>(expected));
}

INSTANTIATE_TEST_SUITE_P(Weights, LogAddTest,
                         testing::Values(LogAddCase{"Equal", -3.0, -3.0},
                                         LogAddCase{"Near", 0.0, -1.5},
                                         LogAddCase{"NearTheUnderflow", 2.0, -740.0},
                                         LogAddCase{"PastTheUnderflow", 2.0, -800.0},
                                         LogAddCase{"FarApartAndFarDown", -1e4, -1e6}),
                         testing_support::ParamName());

// Nothing added to a weight is the weight.
TEST(TrellisTest, LogAddOfNothingIsTheWeight) {
    EXPECT_EQ(trellis::LogAdd(trellis::kNone, -2.5), -2.5);
    EXPECT_EQ(trellis::LogAdd(-2.5, trellis::kNone), -2.5);
    EXPECT_EQ(trellis::LogAdd(trellis::kNone, trellis::kNone), trellis::kNone);
}

// A planted reading, its symbols' scores well above the noise of the others, comes out of
// the best path with its starts; the sum puts nearly all mass on it.
TEST(TrellisTest, FindsPlantedReading) {
    trellis::Model m;
    m.steps = 60;
    m.length = {3, 5, 7};
    std::mt19937_64 random(9);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int s = 0; s < 3; ++s) {
        std::vector<double> score(60);
        for (double& v : score)
            v = normal(random) - 5.0;
        m.score.push_back(score);
    }
    const std::vector<trellis::Placed> planted = {{2, 2, 9}, {0, 12, 15}, {1, 18, 23}, {2, 26, 33}};
    for (const trellis::Placed& p : planted)
        m.score[std::size_t(p.symbol)][std::size_t(p.start)] = 20.0;
    m.branches.assign(5, {});
    for (int k = 0; k < 4; ++k) {
        trellis::Branch b{{{2, 0.0}, {3, 0.0}}, {}};
        if (k == 0)
            b.gaps = {{2, 0.0}};
        for (int s = 0; s < 3; ++s)
            b.edges.push_back({s, k + 1, 0.0});
        m.branches[std::size_t(k)].push_back(b);
    }
    m.finalWeight = {trellis::kNone, trellis::kNone, trellis::kNone, trellis::kNone, 0.0};
    m.entries.push_back({0, 0, 0.0});
    const trellis::Path path = trellis::BestPath(m);
    ASSERT_EQ(path.symbols.size(), planted.size());
    for (std::size_t i = 0; i < planted.size(); ++i) {
        EXPECT_EQ(path.symbols[i].symbol, planted[i].symbol);
        EXPECT_EQ(path.symbols[i].start, planted[i].start);
    }
    const auto forward = trellis::Forward<trellis::LogSumExp>(m);
    const double total = trellis::Total<trellis::LogSumExp>(m, forward, m.finalWeight);
    EXPECT_GT(std::exp(path.score - total), 0.99);
}

}  // namespace
}  // namespace tavo
