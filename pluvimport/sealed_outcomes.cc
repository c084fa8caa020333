/*
 * Holds back the outcomes of products laid from compressed data until the checksum verdicts of
 * their members arrive, while keeping the order they were taken in. Take records each kSealed
 * verdict in streams_: verified_below only rises and failed_from only falls. It then releases
 * waiting_ from its front while VerdictOf is no longer open. Settle either names the held product
 * through the tree or discards it. After Abandon, waiting products are only counted.
 */
#include "pluvimport/sealed_outcomes.h"

#include <algorithm>


namespace pluv {

// An outcome without seals came from no compressed data, so it goes on at once.
bool SealedOutcomes::Waits(const Outcome& outcome) {
  const bool laid = outcome.kind == Outcome::Kind::kWritten || outcome.kind == Outcome::Kind::kAlreadyThere ||
                    outcome.kind == Outcome::Kind::kConflict;
  return laid && !outcome.seals.empty();
}

// Held only when every seal's member lies below its stream's verified_below. Example:
// verified_below 3, member 2 is held; member 3 stays open. An unknown stream is open.
SealedOutcomes::Verdict SealedOutcomes::VerdictOf(const Outcome& outcome) const {
  Verdict verdict = Verdict::kHeld;
  for (const Seal& seal : outcome.seals) {
    const auto at = streams_.find(seal.stream);
    if (at == streams_.end()) {
      verdict = Verdict::kOpen;
      continue;
    }
    const Stream& stream = at->second;
    // One failed member discards the product at once, even while its other seals are still open.
    if (stream.failed_from && seal.member >= *stream.failed_from) return Verdict::kFailed;
    if (seal.member >= stream.verified_below) verdict = Verdict::kOpen;
  }
  return verdict;
}

void SealedOutcomes::Settle(Outcome& outcome, Verdict verdict) {
  if (verdict == Verdict::kFailed) {
    // Its bytes came from data whose checksum failed (or was never read):
    // nothing of them is laid.
    outcome.held.reset();
    outcome.kind = Outcome::Kind::kDiscarded;
    return;
  }
  // Nothing held to name: the kind stays as it was taken.
  if (!outcome.held) return;
  // Judged against the tree as it is now, not as it was when the product was read. A product of
  // another series is told as a conflict, marked by other_series.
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
  // After Abandon no verdict is recorded and no product is named.
  if (abandoned_) {
    if (Waits(outcome)) {
      ++dropped_;  // its file goes with it
    } else {
      told.push_back(std::move(outcome));
    }
    return told;
  }
  // Computed before the outcome may be moved into waiting_.
  const bool waits = Waits(outcome);
  // seals.front() is the member this verdict concerns. Example: member 4 held raises
  // verified_below to 5.
  if (outcome.kind == Outcome::Kind::kSealed) {
    const Seal& seal = outcome.seals.front();
    Stream& stream = streams_[seal.stream];
    if (outcome.seal_held) {
      stream.verified_below = std::max(stream.verified_below, seal.member + 1);
    } else if (!stream.failed_from || seal.member < *stream.failed_from) {
      stream.failed_from = seal.member;
    }
  }
  // A product whose member's verdict came first (its last bytes ended the
  // member) goes on at once, in its turn.
  if (waits) waiting_.push_back(std::move(outcome));
  // Only the front is released, so no product overtakes one taken before it. The first open one
  // stops the release.
  while (!waiting_.empty()) {
    const Verdict verdict = VerdictOf(waiting_.front());
    if (verdict == Verdict::kOpen) break;
    Outcome front = std::move(waiting_.front());
    waiting_.pop_front();
    Settle(front, verdict);
    told.push_back(std::move(front));
  }
  // An outcome that does not wait, a verdict included, is told after the products it released.
  if (!waits) told.push_back(std::move(outcome));
  return told;
}

void SealedOutcomes::Abandon() {
  abandoned_ = true;
  dropped_ += waiting_.size();  // their files go with them
  waiting_.clear();
}

}  // namespace pluv
