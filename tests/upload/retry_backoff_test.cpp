// The pause between tries: doubling, bounded, and never shorter than the server asks.

#include "upload/retry_backoff.h"

#include <gtest/gtest.h>

#include "support/param_name.h"

namespace tavo::upload {
namespace {

// A retryAfterSeconds of -1 marks the rows that expect the plain doubling; the other rows give a
// wait to weigh against it.
struct PauseCase {
    const char* name;
    int failures;
    long retryAfterSeconds;
    long expectedMs;
    // GoogleTest finds this by argument-dependent lookup, so a failing row shows its name and not
    // a dump of its bytes.
    friend void PrintTo(const PauseCase& row, std::ostream* out) { *out << row.name; }
};

class PauseTest : public testing::TestWithParam<PauseCase> {};

TEST_P(PauseTest, DoublesUpToTheLimitAndHonoursRetryAfter) {
    const RetryPolicy policy;  // 1 s doubling up to 5 minutes
    EXPECT_EQ(PauseAfter(policy, GetParam().failures, GetParam().retryAfterSeconds).count(),
              GetParam().expectedMs);
}

// The expected pause is 1000 ms times 2 to the power failures - 1: nine failures give 256000, and
// ten would give 512000, so the limit of 300000 holds. The row with 1000 failures would overflow
// any integer if the doubling were not bounded.
INSTANTIATE_TEST_SUITE_P(
    Pauses, PauseTest,
    testing::Values(PauseCase{"FirstFailure", 1, -1, 1000}, PauseCase{"Second", 2, -1, 2000},
                    PauseCase{"Third", 3, -1, 4000}, PauseCase{"Ninth", 9, -1, 256000},
                    PauseCase{"TenthReachesTheLimit", 10, -1, 300000},
                    PauseCase{"ManyStayAtTheLimit", 1000, -1, 300000},
                    PauseCase{"LongerRetryAfterWins", 1, 7, 7000},
                    PauseCase{"ShorterRetryAfterDoesNotShorten", 3, 1, 4000},
                    PauseCase{"RetryAfterBoundedByTheLimit", 2, 86400, 300000}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo::upload
