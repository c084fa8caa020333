// One product, or what may be one, as the reading of the sources hands it
// to the workers, and what a worker does with it: inflate, check or
// convert, and lay it into the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/rw_product.h"
#include "pluvimport/hdf5/odim.h"
#include "pluvimport/products/rw_check.h"
#include "pluvimport/products/rw_crop.h"
#include "pluvimport/report.h"
#include "pluvimport/sources/streams.h"
#include "pluvimport/stamp_order.h"
#include "pluvimport/tree/target_tree.h"

namespace pluv {

// The largest file a product can be: a binary product is its header (a
// few hundred bytes; kMaxHeaderBytes at most) and its cells, 1,980,000 bytes
// on the climatology's 1100 x 900 grid; an HDF5 product of 1100 x 1200 cells
// is at most 10.6 MB even uncompressed. Nothing is read or inflated beyond it.
constexpr std::size_t kMaxRwProductBytes = kMaxHeaderBytes + kExtendedCellBytes;
constexpr std::size_t kMaxHdf5ProductBytes = 16 << 20;
// The largest product laid into the tree: a header and the 1,620,000 bytes
// of the 900 x 900 grid. The climatology's are cropped in place.
constexpr std::size_t kMaxTreeProductBytes = kMaxHeaderBytes + kCellBytes;

// The largest product of the form `form` (kRwProduct or kHdf5; any other
// form, a stream whose content is not known yet, may be the larger).
std::size_t MaxProductBytes(Form form);

struct Job {
  std::string origin;  // for the report line
  std::string name;    // the name its stamp may be read from
  Form form = Form::kOther;     // kRwProduct, kHdf5, or kGzip / kBzip2 still to inflate
  Form content = Form::kOther;  // kGzip / kBzip2: what its first bytes inflate to (kOther: not known)
  std::string bytes;
  bool named = false;            // a file the user named: no product in it is an error
  std::optional<Outcome> ready;  // an outcome known without work
  // Read from compressed data: the checksums that cover its bytes, which
  // must hold before it is named.
  std::vector<Seal> seals;
  // The place of a job among those the workers do, set when it is queued.
  std::uint64_t work_sequence = 0;
};

// A job with an outcome known already.
Job ReadyJob(Outcome outcome);

// The outcome of something found at `origin` that is no RW product: an
// error (its detail `detail`) when its name says it is one or the user
// named it (`named`), else passed over.
Outcome NoProductOutcome(const std::string& origin, std::string_view name, bool named,
                         std::string detail);

// The memory a job holds from the moment it is queued until its outcome is
// handed on: its bytes, what they inflate to and what an HDF5 file becomes
// (a product of the 1100 x 900 grid becomes smaller, in its own bytes).
std::size_t MemoryOfJob(const Job& job);

// Does the work of `job`, placing products of one stamp in the order of
// their jobs. Fails only when the tree cannot be written.
Outcome ProcessJob(Job& job, TargetTree& tree, OdimConversion& odim, StampOrder& order);

}  // namespace pluv
