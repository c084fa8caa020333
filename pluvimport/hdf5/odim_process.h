// ODIM_H5 files converted in helper processes. The HDF5 library reads what
// a file says about itself, and a damaged file can make it read or write
// out of bounds or loop without end, which no caller can catch. In a helper
// process such a failure costs that one file, reported as unreadable, and
// the next file gets a new helper.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pluvimport/hdf5/helper_process.h"
#include "pluvimport/hdf5/odim.h"

namespace pluv {

class OdimProcess : public OdimConversion {
 public:
  // The argument that makes pluvimport serve as the helper.
  static constexpr std::string_view kServeArgument = "--odim-dienst";
  // How long a helper may take for one file before it is given up.
  static constexpr std::chrono::seconds kTimeLimit{60};

  // Starts `program` with kServeArgument as helper when one is needed, at
  // most `helpers` at a time.
  OdimProcess(std::string program, int helpers,
              std::chrono::milliseconds time_limit = kTimeLimit);
  ~OdimProcess() override;
  OdimProcess(const OdimProcess&) = delete;
  OdimProcess& operator=(const OdimProcess&) = delete;

  // Converts in a helper; safe from several threads.
  OdimOutcome Convert(std::string_view file_bytes) override;

 private:
  using Helper = HelperProcess;
  Helper Take();
  void GiveBack(Helper helper);
  // Why the helper failed, with it ended and gone.
  std::string End(Helper& helper, bool kill);

  const std::string program_;
  const int max_helpers_;
  const std::chrono::milliseconds time_limit_;
  std::mutex mutex_;
  std::condition_variable idle_ready_;
  std::vector<Helper> idle_;
  int running_ = 0;
};

// True when `args` start this program as a helper: kServeArgument alone,
// with the channel of an import as standard input, as OdimProcess starts it.
bool ServingIsAsked(const std::vector<std::string>& args);

// The helper's main: converts the files that come on standard input with
// an OdimConverter and answers on standard output, until the input ends.
int ServeOdimConversions();

}  // namespace pluv
