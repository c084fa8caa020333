#include "pluvimport/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.h"

namespace pluv {
namespace {

Job NamedJob(const std::string& origin, std::size_t size = 10) {
  Job job;
  job.origin = origin;
  job.bytes.assign(size, 'x');
  return job;
}

TEST(Workers, OutcomesComeInTheOrderOfTheJobs) {
  std::vector<std::string> delivered;
  Workers workers(
      4,
      [](Job& job) {
        // Early jobs take longest: they finish last.
        std::this_thread::sleep_for(std::chrono::milliseconds(job.origin < "j2" ? 30 : 0));
        Outcome outcome;
        outcome.origin = job.origin;
        return outcome;
      },
      [&](const Outcome& outcome) { delivered.push_back(outcome.origin); });
  Outcome ready;
  ready.origin = "j3 ready";
  for (const std::string name : {"j0", "j1", "j2"}) workers.Submit(NamedJob(name));
  workers.Submit(ReadyJob(ready));
  // Larger than all that may be in flight: waits, but goes through.
  workers.Submit(NamedJob("j4", Workers::kMaxBytesInFlight + 1));
  workers.Finish();
  EXPECT_EQ(delivered, (std::vector<std::string>{"j0", "j1", "j2", "j3 ready", "j4"}));
}

TEST(Workers, FailureOfAWorkerEndsTheRunAndKeepsWhatWasDone) {
  std::vector<std::string> delivered;
  Workers workers(
      2,
      [](Job& job) {
        if (job.origin == "bad") throw EInOutError(kDiskFull);
        Outcome outcome;
        outcome.origin = job.origin;
        return outcome;
      },
      [&](const Outcome& outcome) { delivered.push_back(outcome.origin); });
  bool failed = false;
  try {
    workers.Submit(NamedJob("good"));
    workers.Submit(NamedJob("bad"));
    for (int i = 0; i < 100; ++i) workers.Submit(NamedJob("later"));
    workers.Finish();
  } catch (const EInOutError& e) {
    failed = true;
    EXPECT_EQ(e.code(), kDiskFull);
    workers.Abandon();
  }
  EXPECT_TRUE(failed);
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.front(), "good");
}

}  // namespace
}  // namespace pluv
