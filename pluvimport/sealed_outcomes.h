// Products read from compressed data are named only once the checksums
// that cover their bytes held: their outcomes wait for the verdicts of
// those checksums (Outcome::Kind::kSealed, told as each gzip member or
// bzip2 stream ends), in their order. Then the product held is named,
// judged as the tree is then; when a checksum failed it is removed and
// counted as discarded. Every other outcome goes on at once (only products
// wait, so that what waits is bounded by the products of a member); a
// product's line (a conflict) comes where its member ended.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "pluvimport/report.h"
#include "pluvimport/tree/target_tree.h"

namespace pluv {

class SealedOutcomes {
 public:
  explicit SealedOutcomes(TargetTree& tree) : tree_(tree) {}

  // Takes the next outcome of the run; returns the outcomes that may be
  // told now, in order, products named or discarded. Fails with
  // EInOutError when the tree cannot be written.
  std::vector<Outcome> Take(Outcome outcome);
  // The run ends early: nothing more is named. The products waiting are
  // dropped, their files removed, and counted (dropped()), as are those
  // taken from now on.
  void Abandon();
  std::size_t dropped() const { return dropped_; }

 private:
  enum class Verdict { kOpen, kHeld, kFailed };
  // True for an outcome that waits for its checksums: a product laid, or
  // to be laid, from compressed data.
  static bool Waits(const Outcome& outcome);
  // What the checksums of `outcome` say so far.
  Verdict VerdictOf(const Outcome& outcome) const;
  // `outcome` as it is told: named, or discarded.
  void Settle(Outcome& outcome, Verdict verdict);

  // What the members of a decompression said so far.
  struct Stream {
    std::uint64_t verified_below = 0;         // members before it held their checksums
    std::optional<std::uint64_t> failed_from;  // that member and all after it failed
  };

  TargetTree& tree_;
  std::deque<Outcome> waiting_;
  std::map<std::uint64_t, Stream> streams_;
  bool abandoned_ = false;
  std::size_t dropped_ = 0;
};

}  // namespace pluv
