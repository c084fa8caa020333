// One product, or what may be one, as the reading of the sources hands it
// to the workers, and what a worker does with it: inflate, check or
// convert, and lay it into the tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "pluvimport/odim.h"
#include "pluvimport/report.h"
#include "pluvimport/streams.h"
#include "pluvimport/target_tree.h"

namespace pluv {

// The largest file a product can be: a binary product is 1,620,000 bytes
// and its header, an HDF5 product of 1100 x 1200 cells at most 10.6 MB even
// uncompressed. Nothing is inflated beyond it.
constexpr std::size_t kMaxProductBytes = 16 << 20;

struct Job {
  std::string origin;  // for the report line
  std::string name;    // the name its stamp may be read from
  Form form = Form::kOther;  // kRwProduct, kHdf5, kOther, or kGzip / kBzip2 still to inflate
  std::string bytes;
  std::optional<Outcome> ready;  // an outcome known without work
};

// A job with an outcome known already.
Job ReadyJob(Outcome outcome);

// Does the work of `job`. Fails only when the tree cannot be written.
Outcome ProcessJob(Job& job, TargetTree& tree, OdimConversion& odim);

}  // namespace pluv
