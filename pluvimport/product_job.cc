#include "pluvimport/product_job.h"

#include "common/failure.h"
#include "common/gzip_file.h"
#include "common/product_tree.h"
#include "pluvimport/products/rw_check.h"
#include "pluvimport/products/rw_crop.h"

namespace pluv {

namespace {

// The largest inflated product a worker keeps room for between products.
constexpr std::size_t kKeptBufferBytes = 2 << 20;

Outcome NotAProduct(const Job& job, std::string_view detail) {
  return NoProductOutcome(job.origin, job.name, job.named, std::string(detail));
}

Outcome ErrorOutcome(const Job& job, Problem problem) {
  Outcome outcome;
  outcome.kind = Outcome::Kind::kError;
  outcome.origin = job.origin;
  outcome.problem = std::move(problem);
  return outcome;
}

}  // namespace

Outcome NoProductOutcome(const std::string& origin, std::string_view name, bool named,
                         std::string detail) {
  Outcome outcome;
  outcome.origin = origin;
  if (NamedLikeProduct(name) || named) {
    outcome.kind = Outcome::Kind::kError;
    outcome.problem = {std::string(kNoRwProduct), std::move(detail)};
  } else {
    outcome.kind = Outcome::Kind::kPassedOver;
  }
  return outcome;
}

std::size_t MaxProductBytes(Form form) {
  return form == Form::kRwProduct ? kMaxRwProductBytes : kMaxHdf5ProductBytes;
}

std::size_t MemoryOfJob(const Job& job) {
  const bool compressed = job.form == Form::kGzip || job.form == Form::kBzip2;
  const Form content = compressed ? job.content : job.form;
  // What its buffers hold, used or not, and the bookkeeping of a job: a page
  // at least, so that a flood of tiny members cannot queue millions of jobs.
  constexpr std::size_t kJobBookkeeping = 4096;
  return kJobBookkeeping + job.bytes.capacity() + job.origin.capacity() + job.name.capacity() +
         (compressed ? MaxProductBytes(content) : 0) + (content != Form::kRwProduct ? kMaxTreeProductBytes : 0);
}

Job ReadyJob(Outcome outcome) {
  Job job;
  job.origin = outcome.origin;
  job.ready = std::move(outcome);
  return job;
}

namespace {

// ProcessJob(), but for the checksums that cover the job.
Outcome WorkOn(Job& job, TargetTree& tree, OdimConversion& odim, StampOrder& order) {
  StampOrder::Turn turn(order, job.work_sequence);
  if (job.ready) return *job.ready;
  Outcome outcome;
  outcome.origin = job.origin;
  // Each worker inflates into its own buffer, used again for every product;
  // one grown by an unusually large file is given back.
  thread_local std::string content;
  struct Trim {
    ~Trim() {
      if (content.capacity() > kKeptBufferBytes) std::string().swap(content);
    }
  } trim;
  std::string* buffer = &job.bytes;
  Form form = job.form;
  if (form == Form::kGzip || form == Form::kBzip2) {
    // What it inflates to was counted in the memory of the job when it was
    // queued (MemoryOfJob): an HDF5 file may be ten times a binary product.
    const std::size_t bound = MaxProductBytes(job.content);
    if (form == Form::kGzip) {
      // Judged by the inflater of the whole family: a stream the tools
      // refuse is refused here, one they read is read to the same bytes.
      thread_local GzipInflater inflater;
      content.resize(bound);
      try {
        content.resize(inflater.Inflate(reinterpret_cast<const std::uint8_t*>(job.bytes.data()),
                                        job.bytes.size(), reinterpret_cast<std::uint8_t*>(content.data()),
                                        bound));
      } catch (const EInOutError& e) {
        content.clear();
        if (e.code() == kLargerThanProduct) {
          return ErrorOutcome(job, {std::string(kTooLarge), "entpackt mehr als " + std::to_string(bound) + " Bytes"});
        }
        return ErrorOutcome(job, {std::string(kDamagedCompression), DescribeGzipDamage(job.bytes, bound)});
      }
    } else {
      try {
        InflateAll(job.bytes, form, bound, &content);
      } catch (const SourceError& e) {
        return ErrorOutcome(job, e.problem());
      }
    }
    buffer = &content;
    form = Sniff(std::string_view(content).substr(0, kSniffSize));
  }
  const std::string_view bytes = *buffer;

  std::string converted;
  std::string_view product;
  switch (form) {
    case Form::kRwProduct: {
      RwCheck check = CheckRwProduct(bytes);
      if (!check.whole) return ErrorOutcome(job, check.problem);
      outcome.stamp = check.stamp;
      if (check.extended) {
        CropExtendedProduct(buffer, check.header_size);
        outcome.cropped = true;
      }
      product = *buffer;
      break;
    }
    case Form::kHdf5: {
      OdimOutcome odim_outcome = odim.Convert(bytes);
      if (odim_outcome.kind == OdimOutcome::Kind::kNotRw) return NotAProduct(job, "HDF5 ohne RW");
      if (odim_outcome.kind == OdimOutcome::Kind::kDamaged) {
        return ErrorOutcome(job, {odim_outcome.reason, odim_outcome.detail});
      }
      // The helper's answer is checked as a delivered product would be: a
      // helper led astray by a file must not write into the tree.
      const RwCheck check = CheckRwProduct(odim_outcome.product);
      if (!check.whole || check.extended || check.stamp != odim_outcome.stamp) {
        return ErrorOutcome(job, {std::string(kOdimUnreadable), "Antwort des Helfers ungültig"});
      }
      outcome.stamp = odim_outcome.stamp;
      outcome.from_hdf5 = true;
      outcome.clipped = odim_outcome.clipped;
      converted = std::move(odim_outcome.product);
      product = converted;
      break;
    }
    default:
      return NotAProduct(job, job.named ? DescribeOther(bytes.substr(0, kSniffSize))
                              : bytes.empty()   ? "leer"
                                                : "unbekanntes Format");
  }

  const std::string name_stamp = NameStamp(job.name);
  if (!name_stamp.empty() && name_stamp != outcome.stamp) {
    return ErrorOutcome(job, {std::string(kTimeMismatch),
                              "Name " + name_stamp + ", Produkt " + outcome.stamp});
  }
  // A gzip stream delivered as it is wanted in a compressed tree: a whole
  // product of the tree's grid, neither cropped nor converted.
  const bool delivered_as_laid = job.form == Form::kGzip && form == Form::kRwProduct && !outcome.cropped;
  // In a tree of no series yet, the first product claims it: the first in
  // the order of the jobs, whichever worker is quicker.
  if (!tree.SeriesKnown()) turn.WaitForAllBefore();
  turn.Wait(std::string(StampHour(outcome.stamp)));
  // Read from compressed data whose checksums are still to come: written
  // and held, named once they held.
  const std::string_view packed = delivered_as_laid ? std::string_view(job.bytes) : std::string_view();
  const TargetTree::Placement placement =
      job.seals.empty() ? tree.Place(outcome.stamp, product, &outcome.path, packed)
                        : tree.PlaceHeld(outcome.stamp, product, &outcome.path, packed, &outcome.held);
  switch (placement) {
    case TargetTree::Placement::kWritten:
      outcome.kind = Outcome::Kind::kWritten;
      outcome.compressed = IsGzipName(outcome.path);
      break;
    case TargetTree::Placement::kAlreadyThere: outcome.kind = Outcome::Kind::kAlreadyThere; break;
    case TargetTree::Placement::kConflict: outcome.kind = Outcome::Kind::kConflict; break;
    case TargetTree::Placement::kOtherSeries:
      outcome.kind = Outcome::Kind::kConflict;
      outcome.other_series = true;
      break;
  }
  return outcome;
}

}  // namespace

Outcome ProcessJob(Job& job, TargetTree& tree, OdimConversion& odim, StampOrder& order) {
  Outcome outcome = WorkOn(job, tree, odim, order);
  if (!job.seals.empty()) outcome.seals = std::move(job.seals);
  return outcome;
}

}  // namespace pluv
