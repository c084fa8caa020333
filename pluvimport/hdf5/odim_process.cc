/*
 * Runs OdimConverter in separate helper processes, so a file that crashes or hangs the HDF5
 * library costs only that file. Convert takes an idle helper or starts one, with at most
 * max_helpers_ alive as counted by running_ under mutex_. It writes the file's size and bytes,
 * then reads back kind, clipped count and four length-prefixed texts in the order Answer writes
 * them. A helper that answers in full with a non-damaged outcome goes back to idle_; any other
 * helper is killed and its slot freed.
 */
#include "pluvimport/hdf5/odim_process.h"

#include <cstdint>
#include <cstring>
#include <system_error>

#include "pluvimport/hdf5/helper_process.h"

namespace pluv {

namespace {

// The largest text or product that crosses between the processes.
constexpr std::uint64_t kMaxMessage = 64 << 20;
// Seconds past the time limit after which a helper ends itself.
constexpr std::chrono::seconds kWatchdogMargin{5};
// What a helper that failed says in its report line.
constexpr char kHelperFailed[] = "die HDF5-Bibliothek brach ab, ";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Writes the 8 raw bytes of the value in native byte order, the layout that Convert and
// ServeOdimConversions read straight into a std::uint64_t.
void PutNumber(std::string* message, std::uint64_t value) {
  message->append(reinterpret_cast<const char*>(&value), sizeof value);
}
// A text goes as its length followed by its bytes, so empty texts still send 8 bytes and zero
// bytes inside the product survive.
void PutText(std::string* message, std::string_view text) {
  PutNumber(message, text.size());
  message->append(text);
}

// The answer of the helper: kind, clipped cells, reason, detail, stamp, product.
std::string Answer(const OdimOutcome& outcome) {
  std::string message;
  PutNumber(&message, static_cast<std::uint64_t>(outcome.kind));
  PutNumber(&message, outcome.clipped);
  // This order of the four texts must match the texts array in Convert, which fills them one after
  // the other.
  for (const std::string* text : {&outcome.reason, &outcome.detail, &outcome.stamp, &outcome.product}) {
    PutText(&message, *text);
  }
  return message;
}

OdimOutcome Unreadable(std::string detail) {
  OdimOutcome outcome;
  outcome.kind = OdimOutcome::Kind::kDamaged;
  outcome.reason = kOdimUnreadable;
  outcome.detail = std::move(detail);
  return outcome;
}

}  // namespace

OdimProcess::OdimProcess(std::string program, int helpers, std::chrono::milliseconds time_limit)
    : program_(std::move(program)), max_helpers_(helpers < 1 ? 1 : helpers), time_limit_(time_limit) {}

OdimProcess::~OdimProcess() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Helper& helper : idle_) End(helper, /*kill=*/false);
}

// Reuses the most recently returned idle helper if there is one. Otherwise it reserves a slot by
// raising running_ under the lock, and starts the helper outside the lock so that other threads
// are not blocked meanwhile. It blocks while all max_helpers_ are alive and none is idle.
OdimProcess::Helper OdimProcess::Take() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_ready_.wait(lock, [this] { return !idle_.empty() || running_ < max_helpers_; });
    if (!idle_.empty()) {
      Helper helper = idle_.back();
      idle_.pop_back();
      return helper;
    }
    ++running_;
  }
  Helper helper;
  if (const int err = StartHelper(program_, std::string(kServeArgument), &helper)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Gives the reserved slot back and wakes one waiter, which may then try to start a helper
    // itself.
    --running_;
    idle_ready_.notify_one();
    throw std::system_error(err, std::generic_category(), "HDF5-Helfer");
  }
  return helper;
}

void OdimProcess::GiveBack(Helper helper) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(helper);
  idle_ready_.notify_one();
}

std::string OdimProcess::End(Helper& helper, bool kill) {
  return kHelperFailed + EndHelper(&helper, kill);
}

OdimOutcome OdimProcess::Convert(std::string_view file_bytes) {
  Helper helper;
  try {
    helper = Take();
  } catch (const std::system_error& e) {
    return Unreadable(std::string("kein HDF5-Helfer: ") + std::strerror(e.code().value()));
  }
  // One deadline covers every receive for this file, so a helper that sends its answer in pieces
  // still counts against time_limit_.
  const auto deadline = std::chrono::steady_clock::now() + time_limit_;
  bool late = false;
  std::uint64_t header[3] = {0, 0, 0};
  OdimOutcome outcome;
  std::string* texts[] = {&outcome.reason, &outcome.detail, &outcome.stamp, &outcome.product};
  std::uint64_t size = file_bytes.size();
  // Each step runs only if the previous one succeeded; a kind beyond kDamaged counts as a failed
  // answer.
  bool answered = SendToHelper(helper, &size, sizeof size) &&
                  SendToHelper(helper, file_bytes.data(), file_bytes.size()) &&
                  ReceiveFromHelper(helper, header, 2 * sizeof header[0], deadline, &late) &&
                  header[0] <= static_cast<std::uint64_t>(OdimOutcome::Kind::kDamaged);
  for (std::string* text : texts) {
    // Each text length is checked against kMaxMessage before the resize, so an out-of-range length
    // never drives an allocation.
    answered = answered && ReceiveFromHelper(helper, &header[2], sizeof header[2], deadline, &late) &&
               header[2] <= kMaxMessage;
    if (!answered) break;
    text->resize(header[2]);
    answered = ReceiveFromHelper(helper, text->data(), text->size(), deadline, &late);
  }
  if (!answered) {
    // A helper that did not answer in full is killed and its slot released. Its status or signal
    // becomes the detail, unless the deadline passed; then the limit is given in whole seconds, so
    // 1500 ms reads "1 s".
    const std::string why = End(helper, /*kill=*/true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      idle_ready_.notify_one();
    }
    return Unreadable(late ? "keine Antwort der HDF5-Bibliothek in " +
                                 std::to_string(time_limit_.count() / 1000) + " s"
                           : why);
  }
  outcome.kind = static_cast<OdimOutcome::Kind>(header[0]);
  outcome.clipped = header[1];
  if (outcome.kind == OdimOutcome::Kind::kDamaged) {
    // The library may have been led astray without failing: the next file
    // gets a fresh helper, and this one is not waited for to end by itself.
    End(helper, /*kill=*/true);
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_ready_.notify_one();
  } else {
    // Only a helper whose outcome was kConverted or kNotRw stays alive for the next file.
    GiveBack(helper);
  }
  return outcome;
}

bool ServingIsAsked(const std::vector<std::string>& args) {
  // Needs exactly one argument, and StartedAsHelper must also confirm how the process was started.
  return args.size() == 1 && args[0] == OdimProcess::kServeArgument && StartedAsHelper();
}

int ServeOdimConversions() {
  if (!kAddressSanitizer) LimitHelperMemory();
  OdimConverter converter;
  std::string file;
  for (;;) {
    std::uint64_t size = 0;
    // End of input, a failed read or an oversized size ends the helper with status 0, and the
    // import then sees no answer.
    if (!ReadRequest(&size, sizeof size) || size > kMaxMessage) return 0;
    file.resize(size);
    if (!ReadRequest(file.data(), file.size())) return 0;
    // A file the library loops on ends this helper, also when the import
    // that started it is gone and no longer waits for the answer.
    ArmWatchdog(OdimProcess::kTimeLimit + kWatchdogMargin);
    const std::string answer = Answer(converter.Convert(file));
    DisarmWatchdog();
    if (!WriteAnswer(answer.data(), answer.size())) return 0;
  }
}

}  // namespace pluv
