// The tree of products below the data path, as the period tools read it:
// <data path>YYYY/MM/raa01-rw_10000-YYMMDDHHmm-dwd---bin. Products appear
// there whole or not at all, and a product already there is never replaced.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pluv {

class HeldProduct;

class TargetTree {
 public:
  enum class Placement {
    kWritten,       // laid into the tree
    kAlreadyThere,  // the same bytes were there
    kConflict,      // other bytes (or something else) hold the name: left alone
    kOtherSeries,   // the hour holds a product of another series: left alone
  };
  // How a product gets its name: an unnamed file linked into place, or a
  // temporary name renamed into place (for file systems without the first,
  // and always on Windows).
  enum class Method { kUnnamedFile, kTemporaryName };
  // How new products are laid: as they are, or compressed with gzip under
  // their names with ".gz" (which the tools read in place).
  enum class Packing { kPlain, kGzip };

  explicit TargetTree(std::string data_path, Packing packing = Packing::kPlain,
                      Method method = Method::kUnnamedFile);

  // Fails with EInOutError when the folder the data path names does not
  // exist or is no folder.
  void CheckDataPath() const;
  // Makes the folder the data path names, with the folders above it, when
  // it does not exist; true when it was made. Fails with EInOutError.
  bool MakeDataPath() const;
  // Removes the temporary files that stopped runs left in the month folders
  // and in the notes' folder.
  void RemoveLeftovers() const;
  // Lays the whole product `bytes` with `stamp` into the tree in the
  // tree's form; `path` gets its full name. A name holds one product in
  // either form: the product there in the other form counts as well. At
  // minute 50 or 45, the minutes the period tools read, a product of
  // another series at the other of the two (kOtherSeries) keeps the hour.
  // In the gzip form, `packed` (a delivered gzip stream that the tools'
  // inflater read as exactly `bytes`, or empty) is laid as it came when
  // every reader of gzip reads it (FitToLayAsItCame), else compressed here. Safe from several
  // threads, and from other imports at the same time: the hour is judged
  // and the product named under the lock of its month folder. Fails with
  // EInOutError when the tree cannot be written (nothing partial is left).
  Placement Place(std::string_view stamp, std::string_view bytes, std::string* path,
                  std::string_view packed = {});
  // As Place(), but a product that would be written is written whole and
  // held without its name (`held` gets it, kWritten is returned): named by
  // NameHeld() once the checksums that cover its bytes hold, or removed
  // with it. Until then no reader and no other run sees it, nor removes it;
  // a stop leaves nothing that the next run does not remove.
  Placement PlaceHeld(std::string_view stamp, std::string_view bytes, std::string* path, std::string_view packed,
                      std::shared_ptr<HeldProduct>* held);
  // Names `held` as Place() would have named it then, judging the hour as
  // it is now: kWritten, or the verdict on what came there meanwhile.
  // Fails with EInOutError when the tree cannot be written.
  Placement NameHeld(HeldProduct& held, std::string* path);
  // Makes the names of the products written so far durable.
  void Finish();

  // A data path holds one series: the products of the operational series
  // and those of a reprocessed one are never mixed in its hours.
  // The series (as ProductSeries gives it) that the tree holds: as its note
  // keeps it, else as a product in it tells; none for a tree without any.
  std::optional<std::string> HeldSeries() const;
  // Fails with EInOutError (kOtherSeries, naming the data path) when the
  // tree holds another series than `series`.
  void RefuseOtherSeries(std::string_view series) const;
  // True once the series of the tree is known (it held one, or a product
  // of this run claimed it).
  bool SeriesKnown();
  static constexpr std::string_view kSeriesNote = "reihe";

  // The import's own notes (what it fetched, say) lie in this folder below
  // the data path, joined as typed; the period tools never look there.
  static constexpr std::string_view kNotesFolder = ".pluvimport";
  // Writes the note `name` (a file name) whole in place of the one before:
  // a reader, another run or a stop at any moment finds the old note or
  // the new one, never a part of either. Throws SourceError (kNoteNotKept,
  // its origin the path that stands in the way) when something other than
  // a folder holds the notes' folder's name or something other than a file
  // the note's; fails with EInOutError when the tree cannot be written.
  void KeepNote(const std::string& name, std::string_view bytes);
  // The note `name`, at most kMaxNoteBytes; none when there is none, or it
  // cannot be read (something else holds its name or the folder's).
  std::optional<std::string> Note(const std::string& name) const;
  static constexpr std::size_t kMaxNoteBytes = 64 * 1024;

  // Names of temporary files begin with this; the period tools never look them up.
  static constexpr std::string_view kTemporaryPrefix = ".pluvimport-";
  static constexpr std::string_view kTemporarySuffix = ".part";

 private:
  friend class HeldProduct;
  // The bytes of a product, when they are needed: the verdict on an hour
  // looks at them only where something holds its names.
  using ProductBytes = std::function<std::string_view()>;
  // The verdict on the product `bytes` of `series` by what the tree holds
  // for its hour now (see Place()); none when the product may be named.
  std::optional<Placement> Judge(const std::string& plain, const std::string& other_minute,
                                 const std::string& series, const ProductBytes& bytes, std::string* path) const;
  // Place() and PlaceHeld(): with `held`, the product is held, not named.
  Placement PlaceProduct(std::string_view stamp, std::string_view bytes, std::string* path, std::string_view packed,
                         std::shared_ptr<HeldProduct>* held);
  void MakeFolder(const std::string& folder);
  // The folder of the notes, made when a note is first kept.
  std::string NotesFolder() const;
  // Makes the notes' folder when it is missing; false when something else
  // holds its name.
  bool MakeNotesFolder();
  // Lets products of `series` into the tree: the tree's series is judged
  // once, and a tree without one takes the series of its first product
  // (kept as a note, claimed against other runs). Fails as RefuseOtherSeries().
  void AdmitSeries(const std::string& series);
  // The name of a new temporary file in `folder`, no longer than a product's.
  std::string TemporaryName(const std::string& folder);

  // Called when a new file is whole on the disk, right before it is named;
  // it is named only when this returns true.
  using BeforeNaming = std::function<bool()>;

  // Writes a new file holding `bytes` and gives it the name `path`; false
  // when a file of that name appeared first, or `before_naming` said no.
  bool WriteNew(const std::string& folder, const std::string& path, std::string_view bytes,
                const BeforeNaming& before_naming);

 public:
  // A new file, whole on the disk and without its name yet: unnamed, or
  // under a temporary name that this run keeps from other runs' clean-up
  // (open and locked, or closed and named with this process's id). Gone
  // with the object unless it was named.
  class WrittenFile {
   public:
    WrittenFile() = default;
    WrittenFile(WrittenFile&& other) noexcept;
    WrittenFile& operator=(WrittenFile&& other) noexcept;
    ~WrittenFile();

   private:
    friend class TargetTree;
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle; -1 when closed
    std::string temporary_;      // "" : unnamed
  };

 private:
  // What differs between the systems (target_tree-posix.cc, target_tree-win32.cc).
  // Writes a new file in `folder` holding `bytes`, forced to the disk (a
  // failure names `path`, the name it is for); fails with EInOutError.
  WrittenFile WriteWhole(const std::string& folder, const std::string& path, std::string_view bytes);
  // The same for a file held for long, perhaps in great numbers: under a
  // temporary name, open only where that costs nothing.
  WrittenFile WriteHeld(const std::string& folder, const std::string& path, std::string_view bytes);
  // Gives `file` the name `path` and makes it durable with it, unless the
  // name is taken: then false, and `file` is kept as it is. Fails with
  // EInOutError.
  bool NameWhole(WrittenFile& file, const std::string& path);
  // The bytes of `file`, at most `limit`; fails with EInOutError naming `path`.
  static std::string ReadWhole(const WrittenFile& file, std::size_t limit, const std::string& path);
  // A name under which `file` can be opened for reading.
  static std::string NameToRead(const WrittenFile& file);
  // Removes `file` (unless it was named) and lets it go.
  static void Discard(WrittenFile& file);
  // Writes a new file holding `bytes` under a temporary name in `folder`
  // and puts it in place of whatever file `path` names.
  void WriteReplacing(const std::string& folder, const std::string& path, std::string_view bytes);
  // The system's own ways of writing a new file, which WriteWhole() chooses
  // from (defined in the file of each system).
  struct NewFile;
  // Fails with EInOutError unless `folder` is a folder (`data_path` named).
  static void CheckFolder(const std::string& folder, const std::string& data_path);
  // The names in `folder` ("" for the working folder); none when it cannot be read.
  static std::vector<std::string> FolderEntries(const std::string& folder);
  // Removes `path` if it is a regular file that no running import writes
  // or holds.
  static void RemoveIfLeftover(const std::string& path);
  // The process whose id a temporary file's name holds is running (on this
  // machine); false for a name without one.
  static bool WriterRuns(std::string_view name);
  // Removes the temporary files in `folder` that no running import writes.
  static void RemoveLeftoversIn(const std::string& folder);
  // Makes the folder `path` unless it is there; fails with EInOutError.
  static void MakeFolderIfMissing(const std::string& path);
  // Makes the names in `folder` durable; fails with EInOutError.
  static void SyncFolder(const std::string& folder);
  // This process's id, in temporary names.
  static unsigned long ProcessId();
  // True while the process `process` of this machine runs.
  static bool ProcessRuns(unsigned long process);

  const std::string data_path_;
  const Packing packing_;
  std::mutex mutex_;  // guards what follows
  Method method_;
  std::set<std::string> folders_;  // month folders made or checked in this run
  bool notes_folder_made_ = false;
  std::mutex series_mutex_;  // guards what follows
  bool series_judged_ = false;
  std::optional<std::string> series_;
  std::atomic<bool> direct_{true};
  unsigned long temporary_count_ = 0;
};

// A product written into the tree whole and held without its name
// (TargetTree::PlaceHeld), until NameHeld() or its end, which removes it.
class HeldProduct {
 public:
  const std::string& name() const { return name_; }

 private:
  friend class TargetTree;
  TargetTree::WrittenFile file_;
  std::string folder_, name_;   // its month folder, and the name it is to have
  std::string plain_, other_minute_, series_;  // as Place() judges its hour
  bool packed_ = false;         // the file holds the product compressed with gzip
};

// A month folder of the tree locked against other imports, and against the
// other workers of this one, while a product's hour is judged and its name
// given (target_tree-posix.cc, target_tree-win32.cc). Waits kWaitMs at
// most for a lock that another process holds, then fails with EInOutError
// (kFolderLocked); where the file system has no such locks, or the folder
// may be written but not read, it locks nothing.
class MonthLock {
 public:
  static constexpr int kWaitMs = 60'000;
  explicit MonthLock(const std::string& folder);
  ~MonthLock();
  MonthLock(const MonthLock&) = delete;
  MonthLock& operator=(const MonthLock&) = delete;

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
};

// Fails with EInOutError for the system error `err` (errno) at `name`, as
// the tools report a failing file.
[[noreturn]] void FailInTree(int err, const std::string& name);

// What is at `path` compared with `bytes`.
enum class Existing { kNone, kSame, kDifferent };
Existing CompareExisting(const std::string& path, std::string_view bytes);
// The same for the gzip file at `path`, by what it inflates to (damaged or
// larger than `bytes`: different).
Existing ComparePacked(const std::string& path, std::string_view bytes);
// The series (ProductSeries) of the product at `path`, plain or, for a
// name ending with ".gz", kept with gzip; none when nothing there reads as
// a product.
std::optional<std::string> SeriesAt(const std::string& path);

}  // namespace pluv
