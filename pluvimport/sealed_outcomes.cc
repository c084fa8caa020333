#include "pluvimport/sealed_outcomes.h"

#include <algorithm>


namespace pluv {

SealedOutcomes::Verdict SealedOutcomes::VerdictOf(const Outcome& outcome) const {
  if (outcome.kind == Outcome::Kind::kSealed) return Verdict::kHeld;  // a verdict itself
  Verdict verdict = Verdict::kHeld;
  for (const Seal& seal : outcome.seals) {
    const auto at = streams_.find(seal.stream);
    if (at == streams_.end()) {
      verdict = Verdict::kOpen;
      continue;
    }
    const Stream& stream = at->second;
    if (stream.failed_from && seal.member >= *stream.failed_from) return Verdict::kFailed;
    if (seal.member >= stream.verified_below) verdict = Verdict::kOpen;
  }
  return verdict;
}

void SealedOutcomes::Settle(Outcome& outcome, Verdict verdict) {
  if (outcome.seals.empty() || outcome.kind == Outcome::Kind::kSealed) return;
  if (verdict == Verdict::kFailed) {
    // Its bytes came from data whose checksum failed (or was never read):
    // nothing of them is laid. What was found wrong with them is still told.
    outcome.held.reset();
    const bool laid = outcome.kind == Outcome::Kind::kWritten || outcome.kind == Outcome::Kind::kAlreadyThere ||
                      outcome.kind == Outcome::Kind::kConflict;
    if (laid) outcome.kind = Outcome::Kind::kDiscarded;
    return;
  }
  if (!outcome.held) return;
  switch (tree_.NameHeld(*outcome.held, &outcome.path)) {
    case TargetTree::Placement::kWritten: outcome.kind = Outcome::Kind::kWritten; break;
    case TargetTree::Placement::kAlreadyThere:
      outcome.kind = Outcome::Kind::kAlreadyThere;
      outcome.compressed = false;
      break;
    case TargetTree::Placement::kConflict:
      outcome.kind = Outcome::Kind::kConflict;
      outcome.compressed = false;
      break;
    case TargetTree::Placement::kOtherSeries:
      outcome.kind = Outcome::Kind::kConflict;
      outcome.other_series = true;
      outcome.compressed = false;
      break;
  }
  outcome.held.reset();
}

std::vector<Outcome> SealedOutcomes::Take(Outcome outcome) {
  std::vector<Outcome> told;
  if (abandoned_) {
    if (!outcome.seals.empty() && outcome.kind != Outcome::Kind::kSealed) {
      ++dropped_;
    } else {
      told.push_back(std::move(outcome));
    }
    return told;
  }
  if (outcome.kind == Outcome::Kind::kSealed) {
    const Seal& seal = outcome.seals.front();
    Stream& stream = streams_[seal.stream];
    if (outcome.seal_held) {
      stream.verified_below = std::max(stream.verified_below, seal.member + 1);
    } else if (!stream.failed_from || seal.member < *stream.failed_from) {
      stream.failed_from = seal.member;
    }
  }
  waiting_.push_back(std::move(outcome));
  while (!waiting_.empty()) {
    const Verdict verdict = VerdictOf(waiting_.front());
    if (verdict == Verdict::kOpen) break;
    Outcome front = std::move(waiting_.front());
    waiting_.pop_front();
    Settle(front, verdict);
    told.push_back(std::move(front));
  }
  return told;
}

std::vector<Outcome> SealedOutcomes::Abandon() {
  abandoned_ = true;
  std::vector<Outcome> told;
  for (Outcome& outcome : waiting_) {
    if (!outcome.seals.empty() && outcome.kind != Outcome::Kind::kSealed) {
      ++dropped_;  // its file goes with it
    } else {
      told.push_back(std::move(outcome));
    }
  }
  waiting_.clear();
  return told;
}

}  // namespace pluv
