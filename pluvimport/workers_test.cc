/*
 * Tests Workers with handlers that sleep, throw or block. Outcomes must arrive in job order
 * whichever finishes first. A handler's exception must surface from Submit or Finish, while
 * Abandon still delivers what was done. The bound on memory in flight must count what a job holds
 * rather than only its length.
 */
#include "pluvimport/workers.h"

#include <gtest/gtest.h>

#include <atomic>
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
  // The ready outcome takes number 3 and must wait behind j0 to j2.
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
    // The exception from "bad" surfaces from one of these Submit calls or from Finish. Jobs
    // submitted after it may count as dropped.
    for (int i = 0; i < 100; ++i) workers.Submit(NamedJob("later"));
    workers.Finish();
  } catch (const EInOutError& e) {
    failed = true;
    EXPECT_EQ(e.code(), kDiskFull);
    // Abandon hands on outcomes finished behind the failure's gap; "good" must be first in any
    // case.
    workers.Abandon();
  }
  EXPECT_TRUE(failed);
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.front(), "good");
}

TEST(Workers, WhatAJobHoldsCountsAgainstTheBoundNotOnlyItsBytes) {
  // Behind a job that does not end, tiny members of an archive (each a page
  // of bookkeeping at least) or members read into room reserved for a whole
  // product must not pile up beyond the memory in flight.
  struct Case {
    std::size_t bytes, reserved, most_queued;
  };
  const Case cases[] = {
      {17, 0, Workers::kMaxBytesInFlight / 4096},
      {17, 2 << 20, Workers::kMaxBytesInFlight / (2 << 20)},
  };
  for (const Case& c : cases) {
    std::atomic<bool> release{false};
    std::atomic<std::size_t> submitted{0};
    Workers workers(
        1,
        [&](Job& job) {
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          Outcome outcome;
          outcome.origin = job.origin;
          return outcome;
        },
        [](const Outcome&) {});
    // Twice the expected limit plus ten forces the feeder to block if the bound holds.
    const std::size_t jobs = c.most_queued * 2 + 10;
    std::thread feeder([&] {
      for (std::size_t i = 0; i < jobs; ++i) {
        Job job = NamedJob("tiny", c.bytes);
        job.bytes.reserve(c.reserved);
        workers.Submit(std::move(job));
        ++submitted;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The single worker is stuck on its first job, so after 300 ms the feeder should be blocked
    // near the limit, with one job of slack.
    EXPECT_LE(submitted.load(), c.most_queued + 1) << c.reserved;
    release = true;
    feeder.join();
    workers.Finish();
    // Once the worker is released, every job goes through.
    EXPECT_EQ(submitted.load(), jobs);
  }
}

}  // namespace
}  // namespace pluv
