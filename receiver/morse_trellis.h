#pragma once

// A trellis over Morse characters on a time axis, with one recursion for both questions a
// reading asks: which reading is best (max-plus: Viterbi) and how much of all readings
// agrees with it (log-sum-exp: forward-backward).
//
// A reading is a sequence of symbols, each put at a start step, with gaps of key-up
// between them. Where a symbol may follow is a small automaton: a state says which
// symbols may come next (its branches: a set of gaps and the symbols that may follow
// such a gap) and whether a reading may end there. Every symbol has a score at every start
// step (the log-likelihood ratio of its key-down units against key-up, from the caller);
// gaps and symbols carry log weights (priors). Scores and weights add up along a reading;
// the semiring says how readings that meet are combined: the larger (best path) or the log
// of the sum (all paths).
//
// The recursion goes in two half steps, so that gaps and symbols add rather than multiply
// the work: a state's readings ended at step e become, after a gap, readings about to start
// a symbol at step t (the `start` table); a symbol then takes them to the next state at t
// plus its length (the `end` table).

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace tavo::receiver::trellis {

inline constexpr double kNone = -std::numeric_limits<double>::infinity();

// Where two log weights lie further apart than this, exp of their difference is exactly 0.
// It is taken as 0 without calling exp, which reaches 0 by libm's slow path for an underflow
// (a twentieth of the time a clean signal's readings took went there).
inline constexpr double kUnderflowLog = -746.0;

inline double LogAdd(double a, double b) {
    if (a == kNone)
        return b;
    if (b == kNone)
        return a;
    const bool aLarger = a > b;
    const double larger = aLarger ? a : b, difference = aLarger ? b - a : a - b;
    return larger + std::log1p(difference < kUnderflowLog ? 0.0 : std::exp(difference));
}

// The best reading: readings that meet keep the larger score.
struct MaxPlus {
    static double Add(double a, double b) { return std::max(a, b); }
};

// All readings: readings that meet add their probabilities.
struct LogSumExp {
    static double Add(double a, double b) { return LogAdd(a, b); }
};

struct Gap {
    int steps = 0;
    double logWeight = 0.0;
};

struct Edge {
    int symbol = 0;
    int next = 0;
    double logWeight = 0.0;
};

// Gaps of each of `units` long, on a grid of `stepsPerUnit`, each with `slack` steps either
// side, all equally likely.
inline std::vector<Gap> GapsOf(std::initializer_list<int> units, int stepsPerUnit, int slack) {
    std::vector<Gap> gaps;
    const double weight = -std::log(double(units.size()) * (2 * slack + 1));
    for (int u : units) {
        for (int s = -slack; s <= slack; ++s)
            gaps.push_back({u * stepsPerUnit + s, weight});
    }
    return gaps;
}

// After one of `gaps`, one of `edges`.
struct Branch {
    std::vector<Gap> gaps;
    std::vector<Edge> edges;
};

struct Entry {
    int state = 0;
    int step = 0;  // as if a symbol had ended here
    double logWeight = 0.0;
};

struct Model {
    // Symbols start at 0 .. steps-1; one that would run past `steps` is cut off there (the
    // window ends in its middle: its score covers what the window holds of it).
    int steps = 0;
    // Per symbol: its length in steps and its score at every start (kNone where it does not fit).
    std::vector<int> length;
    std::vector<std::vector<double>> score;
    // Per state: its branches and the log weight of ending there (kNone: a reading may not
    // end in this state).
    std::vector<std::vector<Branch>> branches;
    std::vector<double> finalWeight;
    std::vector<Entry> entries;
    // Per state, the first step a reading may end at there (empty: anywhere). Readings
    // that all end at the last step explain the same frames.
    std::vector<int> finalFrom;

    int States() const { return static_cast<int>(branches.size()); }
    bool MayEnd(int state, int step) const {
        return finalFrom.empty() || step >= finalFrom[static_cast<std::size_t>(state)];
    }
};

// [state][step] for ends; [state][branch][step] for starts.
using Table = std::vector<std::vector<double>>;
using StartTable = std::vector<std::vector<std::vector<double>>>;

struct Tables {
    Table end;
    StartTable start;
};

// Where the best reading into a cell came from (max-plus only).
struct Back {
    int from = -1;  // end: state before the symbol, -1 for an entry; start: the end step
    int branch = 0;
    int start = 0;
    int symbol = -1;
};

struct Backs {
    std::vector<std::vector<Back>> end;
    std::vector<std::vector<std::vector<Back>>> start;
};

namespace detail {
inline std::size_t U(int i) {
    return static_cast<std::size_t>(i);
}
}  // namespace detail

// Tables for `m` with every cell impossible, before a recursion fills them.
inline Tables EmptyTables(const Model& m) {
    using detail::U;
    const auto width = U(m.steps) + 1;
    Tables t;
    t.end.assign(U(m.States()), std::vector<double>(width, kNone));
    t.start.resize(U(m.States()));
    for (int s = 0; s < m.States(); ++s)
        t.start[U(s)].assign(m.branches[U(s)].size(), std::vector<double>(width, kNone));
    return t;
}

// The forward recursion, shared by the best reading and the sum of all readings.
template <class Semiring>
Tables Forward(const Model& m, Backs* back = nullptr) {
    using detail::U;
    const auto width = U(m.steps) + 1;
    Tables f = EmptyTables(m);
    if (back) {
        back->end.assign(f.end.size(), std::vector<Back>(width));
        back->start.resize(f.start.size());
        for (std::size_t s = 0; s < f.start.size(); ++s)
            back->start[s].assign(f.start[s].size(), std::vector<Back>(width));
    }
    const auto add = [&](double& cell, double v, Back* b, const Back& from) {
        const double updated = Semiring::Add(cell, v);
        if (b && v != kNone && updated == v && updated != cell)
            *b = from;
        cell = updated;
    };
    for (const Entry& e : m.entries)
        add(f.end[U(e.state)][U(e.step)], e.logWeight,
            back ? &back->end[U(e.state)][U(e.step)] : nullptr, Back{});
    for (int t = 0; t < m.steps; ++t) {
        // Every end at or before t is final: symbols are at least a step long.
        for (int s = 0; s < m.States(); ++s) {
            for (std::size_t b = 0; b < m.branches[U(s)].size(); ++b) {
                double& cell = f.start[U(s)][b][U(t)];
                for (const Gap& gap : m.branches[U(s)][b].gaps) {
                    const int e = t - gap.steps;
                    if (e < 0)
                        continue;
                    const double from = f.end[U(s)][U(e)];
                    if (from != kNone)
                        add(cell, from + gap.logWeight,
                            back ? &back->start[U(s)][b][U(t)] : nullptr, Back{e, 0, 0, 0});
                }
            }
        }
        for (int s = 0; s < m.States(); ++s) {
            for (std::size_t b = 0; b < m.branches[U(s)].size(); ++b) {
                const double from = f.start[U(s)][b][U(t)];
                if (from == kNone)
                    continue;
                for (const Edge& edge : m.branches[U(s)][b].edges) {
                    const double score = m.score[U(edge.symbol)][U(t)];
                    if (score == kNone)
                        continue;
                    const int e = std::min(m.steps, t + m.length[U(edge.symbol)]);
                    add(f.end[U(edge.next)][U(e)], from + edge.logWeight + score,
                        back ? &back->end[U(edge.next)][U(e)] : nullptr,
                        Back{s, static_cast<int>(b), t, edge.symbol});
                }
            }
        }
    }
    return f;
}

// The backward recursion: all ways to finish a reading from each cell, given where readings
// may end (`finalWeight`, per state). `start` holds, per branch, the ways on from a symbol
// about to start there.
template <class Semiring>
Tables Backward(const Model& m, const std::vector<double>& finalWeight) {
    using detail::U;
    Tables g = EmptyTables(m);
    for (int t = m.steps; t >= 0; --t) {
        if (t < m.steps) {
            for (int s = 0; s < m.States(); ++s) {
                for (std::size_t b = 0; b < m.branches[U(s)].size(); ++b) {
                    double v = kNone;
                    for (const Edge& edge : m.branches[U(s)][b].edges) {
                        const double score = m.score[U(edge.symbol)][U(t)];
                        if (score == kNone)
                            continue;
                        const double on =
                            g.end[U(edge.next)][U(std::min(m.steps, t + m.length[U(edge.symbol)]))];
                        if (on != kNone)
                            v = Semiring::Add(v, edge.logWeight + score + on);
                    }
                    g.start[U(s)][b][U(t)] = v;
                }
            }
        }
        for (int s = 0; s < m.States(); ++s) {
            double v = m.MayEnd(s, t) ? finalWeight[U(s)] : kNone;
            for (std::size_t b = 0; b < m.branches[U(s)].size(); ++b) {
                for (const Gap& gap : m.branches[U(s)][b].gaps) {
                    const int start = t + gap.steps;
                    if (start >= m.steps)
                        continue;
                    const double on = g.start[U(s)][b][U(start)];
                    if (on != kNone)
                        v = Semiring::Add(v, gap.logWeight + on);
                }
            }
            g.end[U(s)][U(t)] = v;
        }
    }
    return g;
}

// All readings' total: the forward table closed by the final weights.
template <class Semiring>
double Total(const Model& m, const Tables& forward, const std::vector<double>& finalWeight) {
    double total = kNone;
    for (int s = 0; s < m.States(); ++s) {
        const double w = finalWeight[detail::U(s)];
        if (w == kNone)
            continue;
        for (int t = 0; t <= m.steps; ++t) {
            if (m.MayEnd(s, t))
                total = Semiring::Add(total, forward.end[detail::U(s)][detail::U(t)] + w);
        }
    }
    return total;
}

// Every symbol of every reading with its mass (forward, symbol, backward):
// `visit(state, start, symbol, mass)`, state the one the symbol leaves.
template <class Visit>
void ForEachMass(const Model& m, const Tables& forward, const Tables& backward, Visit&& visit) {
    using detail::U;
    for (int s = 0; s < m.States(); ++s) {
        for (std::size_t b = 0; b < m.branches[U(s)].size(); ++b) {
            for (int t = 0; t < m.steps; ++t) {
                const double from = forward.start[U(s)][b][U(t)];
                if (from == kNone)
                    continue;
                for (const Edge& edge : m.branches[U(s)][b].edges) {
                    const double score = m.score[U(edge.symbol)][U(t)];
                    if (score == kNone)
                        continue;
                    const double on =
                        backward
                            .end[U(edge.next)][U(std::min(m.steps, t + m.length[U(edge.symbol)]))];
                    if (on != kNone)
                        visit(s, t, edge.symbol, from + edge.logWeight + score + on);
                }
            }
        }
    }
}

struct Placed {
    int symbol = 0;
    int start = 0;
    int end = 0;
    int state = 0;  // the state the symbol led to
};

struct Path {
    double score = kNone;
    int state = -1;
    int end = 0;
    std::vector<Placed> symbols;
};

// The best reading that ends where `finalWeight` (by default the model's) allows; with
// `forward`, the max-plus tables are handed back too.
inline Path BestPath(const Model& m, Tables* forward = nullptr,
                     const std::vector<double>* finalWeight = nullptr) {
    using detail::U;
    const std::vector<double>& finals = finalWeight ? *finalWeight : m.finalWeight;
    // Kept from reading to reading: made anew for each, its memory went back to the system
    // and came again page by page, a tenth of the receiver's time.
    thread_local Backs back;
    Tables f = Forward<MaxPlus>(m, &back);
    Path path;
    for (int s = 0; s < m.States(); ++s) {
        const double w = finals[U(s)];
        if (w == kNone)
            continue;
        for (int t = 0; t <= m.steps; ++t) {
            if (!m.MayEnd(s, t))
                continue;
            const double v = f.end[U(s)][U(t)] + w;
            if (v > path.score) {
                path.score = v;
                path.state = s;
                path.end = t;
            }
        }
    }
    if (path.state >= 0) {
        int s = path.state, t = path.end;
        for (;;) {
            const Back& b = back.end[U(s)][U(t)];
            if (b.symbol < 0)
                break;
            path.symbols.push_back({b.symbol, b.start, t, s});
            t = back.start[U(b.from)][U(b.branch)][U(b.start)].from;
            s = b.from;
        }
        std::reverse(path.symbols.begin(), path.symbols.end());
    }
    if (forward)
        *forward = std::move(f);
    return path;
}

}  // namespace tavo::receiver::trellis
