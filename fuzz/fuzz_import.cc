// Fuzzes the reading of deliveries: arbitrary bytes as a source file, named
// like a product, of the tree's form or of the climatology's, or not (the
// first byte chooses), through the recognition, gzip and bzip2, tar archives
// in archives, the checks of products, the crop of the climatology's and the
// tree. HDF5 files are handed to a conversion that refuses them: in the
// program the HDF5 library runs in helper processes of its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/failure.h"
#include "common/product_tree.h"
#include "pluvimport/hdf5/odim.h"
#include "pluvimport/importer.h"
#include "pluvimport/product_job.h"
#include "pluvimport/products/rw_check.h"
#include "pluvimport/sealed_outcomes.h"
#include "pluvimport/tree/target_tree.h"
#include "pluvimport/workers.h"
#include "rwgen.h"

namespace {

class RefusingConversion : public pluv::OdimConversion {
 public:
  pluv::OdimOutcome Convert(std::string_view) override { return {}; }
};

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-import-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string source =
      Folder() + (!(data[0] & 1)  ? "/delivery"
                  : data[0] & 2   ? "/raa01-rw2017.002_10000-1606011250-dwd---bin.gz"
                                  : "/raa01-rw_10000-1606011250-dwd---bin.gz");
  const std::string tree = Folder() + "/rw/";
  std::filesystem::remove_all(tree);
  std::filesystem::create_directory(tree);
  rwgen::WriteFile(source, std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  pluv::TargetTree target(tree);
  RefusingConversion odim;
  pluv::StampOrder order;
  // Products of compressed data are named once their checksums held, as in
  // the program.
  pluv::SealedOutcomes sealed(target);
  const auto check = [](const pluv::Outcome& outcome) {
    // Whatever is written is a whole product with the stamp of its name.
    if (outcome.kind == pluv::Outcome::Kind::kWritten) {
      const std::string bytes = [&] {
        std::string all;
        FILE* file = std::fopen(outcome.path.c_str(), "rb");
        char block[65536];
        std::size_t n;
        while (file != nullptr && (n = std::fread(block, 1, sizeof block, file)) > 0) all.append(block, n);
        if (file != nullptr) std::fclose(file);
        return all;
      }();
      if (pluv::CheckRwProduct(bytes).stamp != outcome.stamp) __builtin_trap();
      if (pluv::BaseName(outcome.path) != pluv::ProductFileName(outcome.stamp)) __builtin_trap();
    }
  };
  pluv::Workers workers(
      2, [&](pluv::Job& job) { return pluv::ProcessJob(job, target, odim, order); },
      [&](const pluv::Outcome& delivered) {
        for (const pluv::Outcome& told : sealed.Take(delivered)) check(told);
      });
  try {
    pluv::Importer importer(workers, tree);
    importer.ImportSource(source);
    workers.Finish();
  } catch (const pluv::Exception&) {
    // The tree failed (a fuzzed product may not be written): a report, no crash.
    sealed.Abandon();
    workers.Abandon();
  }
  std::filesystem::remove(source);
  return 0;
}
