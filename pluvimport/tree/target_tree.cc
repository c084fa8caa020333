#include "pluvimport/tree/target_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/gzip_file.h"
#include "common/platform.h"
#include "common/printable_name.h"
#include "common/product_tree.h"
#include "common/rw_product.h"
#include "pluvimport/products/problem.h"
#include "pluvimport/products/rw_check.h"
#include "pluvimport/sources/source_files.h"
#include "pluvimport/sources/streams.h"
#include "pluvimport/tree/tree_gzip.h"

namespace pluv {

namespace {

// Existing products are compared in blocks of this size.
constexpr std::size_t kCompareBlock = 256 * 1024;

// Opens the file at `path` into `file` for comparing; false when nothing
// holds the name. `file` stays unopened (not regular) when something other
// than a regular file or a link to one holds it, a link that leads nowhere
// included. Fails with EInOutError when the name cannot be looked at.
bool OpenExisting(const std::string& path, SourceFile* file) {
  EntryKind kind;
  if (const int err = ExamineEntry(path, &kind)) {
    if (err == ENOENT) return false;
    FailInTree(err, path);
  }
  if (kind != EntryKind::kFile) return true;
  // Opened without waiting: the name may have become a FIFO meanwhile.
  if (const int err = file->Open(path)) {
    if (err == ENOENT) return false;
    FailInTree(err, path);
  }
  return true;
}

}  // namespace

void FailInTree(int err, const std::string& name) {
  throw EInOutError(CodeOfErrno(err, /*creating=*/true), PrintableName(name));
}

Existing CompareExisting(const std::string& path, std::string_view bytes) {
  // Whatever holds the name makes it taken; only a regular file (or a link
  // to one) of the same bytes is the same.
  SourceFile file;
  if (!OpenExisting(path, &file)) return Existing::kNone;
  if (!file.regular() || file.size() != static_cast<std::int64_t>(bytes.size())) {
    return Existing::kDifferent;
  }
  thread_local std::vector<char> block(kCompareBlock);
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t n = 0;
    try {
      n = file.Read(block.data(), block.size());
    } catch (const SourceError&) {
      FailInTree(EIO, path);  // a product of the tree that cannot be read
    }
    if (n == 0) return Existing::kDifferent;  // shrank while we read
    const std::size_t size = std::min(n, bytes.size() - at);
    if (std::memcmp(block.data(), bytes.data() + at, size) != 0) return Existing::kDifferent;
    at += size;
  }
  return Existing::kSame;
}

Existing ComparePacked(const std::string& path, std::string_view bytes) {
  // Whatever holds the name makes it taken; only a regular file (or a link
  // to one) is compared.
  SourceFile file;
  if (!OpenExisting(path, &file)) return Existing::kNone;
  if (!file.regular()) return Existing::kDifferent;
  // Judged as the tools read it: a file larger than a packed product may
  // be, or damaged, or of other bytes, is different.
  std::string packed;
  try {
    if (!ReadAll(file, kMaxGzipProductFile, &packed, file.size())) return Existing::kDifferent;
  } catch (const SourceError&) {
    return Existing::kDifferent;
  }
  return PackedIsExactly(packed, bytes) ? Existing::kSame : Existing::kDifferent;
}

std::optional<std::string> SeriesAt(const std::string& path) {
  EntryKind kind;
  if (ExamineEntry(path, &kind) != 0 || kind != EntryKind::kFile) return std::nullopt;
  SourceFile file;
  if (file.Open(path) != 0 || !file.regular()) return std::nullopt;
  std::string bytes;
  try {
    if (!IsGzipName(path)) {
      // The header is enough.
      ReadAll(file, kMaxHeaderBytes, &bytes, std::min<std::int64_t>(file.size(), kMaxHeaderBytes));
    } else {
      // As the tools read it.
      std::string packed;
      if (!ReadAll(file, kMaxGzipProductFile, &packed, file.size())) return std::nullopt;
      const std::optional<std::string_view> read = ReadAsTheToolsDo(packed);
      if (!read) return std::nullopt;
      bytes = read->substr(0, kMaxHeaderBytes);
    }
  } catch (const SourceError&) {
    return std::nullopt;
  }
  if (!LooksLikeRwProduct(bytes)) return std::nullopt;
  return ProductSeries(bytes);
}

TargetTree::TargetTree(std::string data_path, Packing packing, Method method)
    : data_path_(std::move(data_path)), packing_(packing), method_(method) {}

void TargetTree::CheckDataPath() const {
  // The period tools read no product whose full name is longer than they
  // take: a data path that long is refused before anything is read.
  const std::string longest = data_path_ + ProductPathPattern() +
                              std::string(packing_ == Packing::kGzip ? kGzipSuffix : "");
  if (Characters(longest) > kMaxFileNameLength) {
    throw EInOutError(kPathNotFound, PrintableName(longest) + " (länger als " +
                                         std::to_string(kMaxFileNameLength) + " Zeichen)");
  }
  const std::string folder = DataPathFolder(data_path_);
  if (folder.empty()) return;  // the working folder
  CheckFolder(folder, data_path_);
}

bool TargetTree::MakeDataPath() const {
  const std::string folder = DataPathFolder(data_path_);
  if (folder.empty()) return false;  // the working folder
  EntryKind kind;
  if (ExamineEntry(folder, &kind) != ENOENT) return false;  // there, or CheckDataPath() tells what is wrong
  // The folders from the last that exists on: each up to one of its separators.
  std::vector<std::string> missing;
  for (std::size_t end = folder.size(); end > 0;) {
    std::string prefix = folder.substr(0, end);
    while (prefix.size() > 1 && IsSeparator(prefix.back())) prefix.pop_back();
    if (ExamineEntry(prefix, &kind) != ENOENT) break;
    missing.push_back(prefix);
    end = prefix.size();
    while (end > 0 && !IsSeparator(folder[end - 1])) --end;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) MakeFolderIfMissing(*it);
  return !missing.empty();  // else a link to nothing stands in the way: CheckDataPath() tells
}

void TargetTree::RemoveLeftovers() const {
  const std::string base = DataPathFolder(data_path_);
  const std::string prefix = data_path_.substr(base.size());
  for (const std::string& year : FolderEntries(base)) {
    const std::string_view digits = std::string_view(year).substr(std::min(year.size(), prefix.size()));
    if (!year.starts_with(prefix) || digits.size() != 4 || !AllDigits(digits)) {
      continue;
    }
    for (const std::string& month : FolderEntries(base + year)) {
      if (month.size() != 2 || !AllDigits(month)) continue;
      RemoveLeftoversIn(base + year + kDirSeparator + month + kDirSeparator);
    }
  }
  RemoveLeftoversIn(NotesFolder());
}

void TargetTree::RemoveLeftoversIn(const std::string& folder) {
  for (const std::string& name : FolderEntries(folder)) {
    // A product held by a running import waits under its name, closed.
    if (name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix) && !WriterRuns(name)) {
      RemoveIfLeftover(folder + name);
    }
  }
}

bool TargetTree::WriterRuns(std::string_view name) {
  // ".pluvimport-PPPPPPPP-CCCCCCCC.part": the process, then the count.
  constexpr std::size_t kDigits = 8;
  name.remove_prefix(std::min(name.size(), kTemporaryPrefix.size()));
  if (name.size() != 2 * kDigits + 1 + kTemporarySuffix.size() || name[kDigits] != '-') return false;
  unsigned long process = 0;
  for (const char c : name.substr(0, kDigits)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    process = process * 16 + static_cast<unsigned long>(digit);
  }
  return process != ProcessId() && ProcessRuns(process);
}

void TargetTree::MakeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folders_.count(folder) != 0) return;
  // folder is data_path YYYY/MM/: make the year, then the month.
  MakeFolderIfMissing(folder.substr(0, folder.size() - 4));
  MakeFolderIfMissing(folder);
  folders_.insert(folder);
}

std::string TargetTree::NotesFolder() const { return data_path_ + std::string(kNotesFolder) + kDirSeparator; }

void TargetTree::KeepNote(const std::string& name, std::string_view bytes) {
  const std::string folder = NotesFolder();
  // A note is only the import's memory of what it did: something in the way
  // is reported, and the run goes on (without the note, the next run does
  // the work again).
  const auto in_the_way = [](const std::string& path, std::string detail) {
    SourceError error(kNoteNotKept, std::move(detail));
    error.set_origin(path);
    return error;
  };
  EntryKind kind;
  if (ExamineEntry(folder + name, &kind) == 0 && kind == EntryKind::kFolder) {
    throw in_the_way(folder + name, "ein Ordner an ihrer Stelle");
  }
  if (!MakeNotesFolder()) throw in_the_way(folder, "kein Ordner");
  WriteReplacing(folder, folder + name, bytes);
}

bool TargetTree::MakeNotesFolder() {
  const std::string folder = NotesFolder();
  std::lock_guard<std::mutex> lock(mutex_);
  if (notes_folder_made_) return true;
  // Looked at by its name without the final separator: something else
  // under the name is no folder.
  EntryKind kind;
  const std::string name = folder.substr(0, folder.size() - 1);
  if (ExamineEntry(name, &kind) == 0 && kind != EntryKind::kFolder) return false;
  // Made, and its name made durable, before the first note in it.
  MakeFolderIfMissing(folder);
  const std::string base = DataPathFolder(data_path_);
  SyncFolder(base.empty() ? "." : base);
  notes_folder_made_ = true;
  return true;
}

namespace {

// The first line of the note of the tree's series; its second names it.
constexpr std::string_view kSeriesNoteKind = "pluvimport: Reihe";
// Products looked at to judge a tree without the note (damaged ones are passed by).
constexpr int kProductsToJudgeSeries = 16;

}  // namespace

std::optional<std::string> TargetTree::HeldSeries() const {
  if (const std::optional<std::string> note = Note(std::string(kSeriesNote))) {
    const std::string kind = std::string(kSeriesNoteKind) + "\n";
    if (note->starts_with(kind) && note->ends_with("\n")) {
      const std::string name = note->substr(kind.size(), note->size() - kind.size() - 1);
      if (const std::optional<std::string> series = SeriesOfName(name)) return series;
    }
  }
  // Else the first products in the tree tell.
  const std::string base = DataPathFolder(data_path_);
  const std::string prefix = data_path_.substr(base.size());
  int looked_at = 0;
  std::vector<std::string> years = FolderEntries(base);
  std::sort(years.begin(), years.end());
  for (const std::string& year : years) {
    const std::string_view digits = std::string_view(year).substr(std::min(year.size(), prefix.size()));
    if (!year.starts_with(prefix) || digits.size() != 4 || !AllDigits(digits)) continue;
    std::vector<std::string> months = FolderEntries(base + year);
    std::sort(months.begin(), months.end());
    for (const std::string& month : months) {
      if (month.size() != 2 || !AllDigits(month)) continue;
      const std::string folder = base + year + kDirSeparator + month + kDirSeparator;
      for (const std::string& name : FolderEntries(folder)) {
        if (!name.starts_with(kProductPrefix)) continue;
        if (const std::optional<std::string> series = SeriesAt(folder + name)) return series;
        if (++looked_at == kProductsToJudgeSeries) return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

void TargetTree::RefuseOtherSeries(std::string_view series) const {
  const std::optional<std::string> held = HeldSeries();
  if (held && *held != series) {
    throw EInOutError(kOtherSeries, PrintableName(data_path_),
                      SeriesName(*held) + ", nicht für die Reihe " + SeriesName(series));
  }
}

bool TargetTree::SeriesKnown() {
  std::lock_guard<std::mutex> lock(series_mutex_);
  if (!series_judged_) {
    series_ = HeldSeries();
    series_judged_ = true;
  }
  return series_.has_value();
}

void TargetTree::AdmitSeries(const std::string& series) {
  std::lock_guard<std::mutex> lock(series_mutex_);
  if (!series_judged_) {
    series_ = HeldSeries();
    series_judged_ = true;
  }
  if (!series_) {
    // The first product claims the tree for its series; another run that
    // claimed it first decides.
    const std::string text = std::string(kSeriesNoteKind) + "\n" + SeriesName(series) + "\n";
    const std::string folder = NotesFolder();
    if (MakeNotesFolder() && !WriteNew(folder, folder + std::string(kSeriesNote), text, [] { return true; })) {
      series_ = HeldSeries();
    }
    if (!series_) series_ = series;
  }
  if (*series_ != series) {
    throw EInOutError(kOtherSeries, PrintableName(data_path_),
                      SeriesName(*series_) + ", nicht für die Reihe " + SeriesName(series));
  }
}

std::optional<std::string> TargetTree::Note(const std::string& name) const {
  const std::string path = NotesFolder() + name;
  EntryKind kind;
  if (ExamineEntry(path, &kind) != 0 || kind != EntryKind::kFile) return std::nullopt;
  SourceFile file;
  if (file.Open(path) != 0 || !file.regular()) return std::nullopt;
  std::string bytes;
  try {
    if (!ReadAll(file, kMaxNoteBytes, &bytes, file.size())) return std::nullopt;
  } catch (const SourceError&) {
    return std::nullopt;
  }
  return bytes;
}

std::string TargetTree::TemporaryName(const std::string& folder) {
  unsigned long count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = ++temporary_count_;
  }
  // Process and count in eight hex digits each: the name is never longer
  // than a product's, so that a data path the period tools take holds it
  // (on Windows, where paths have at most 259 characters, too).
  char name[64];
  std::snprintf(name, sizeof name, "%08lx-%08lx", ProcessId() & 0xFFFFFFFFUL, count & 0xFFFFFFFFUL);
  return folder + std::string(kTemporaryPrefix) + name + std::string(kTemporarySuffix);
}

std::optional<TargetTree::Placement> TargetTree::Judge(const std::string& plain, const std::string& other_minute,
                                                      const std::string& series, const ProductBytes& bytes,
                                                      std::string* path) const {
  // The product's own name, as it is, then kept with gzip, as the tools
  // look for it: the first that is there decides.
  const std::string gzip = plain + std::string(kGzipSuffix);
  for (const std::string* there : {&plain, &gzip}) {
    EntryKind kind;
    if (ExamineEntry(*there, &kind) == ENOENT) continue;
    const Existing existing = there == &plain ? CompareExisting(plain, bytes()) : ComparePacked(gzip, bytes());
    if (existing == Existing::kNone) continue;
    *path = *there;
    return existing == Existing::kSame ? Placement::kAlreadyThere : Placement::kConflict;
  }
  // The other minute the tools read in this hour: a product of another
  // series there would mix the two series in the hours the tools read.
  if (!other_minute.empty()) {
    for (const std::string& there : {other_minute, other_minute + std::string(kGzipSuffix)}) {
      const std::optional<std::string> found = SeriesAt(there);
      if (found && *found != series) {
        *path = there;
        return Placement::kOtherSeries;
      }
    }
  }
  return std::nullopt;
}

TargetTree::Placement TargetTree::Place(std::string_view stamp, std::string_view bytes,
                                        std::string* path, std::string_view packed) {
  return PlaceProduct(stamp, bytes, path, packed, nullptr);
}

TargetTree::Placement TargetTree::PlaceHeld(std::string_view stamp, std::string_view bytes, std::string* path,
                                            std::string_view packed, std::shared_ptr<HeldProduct>* held) {
  return PlaceProduct(stamp, bytes, path, packed, held);
}

TargetTree::Placement TargetTree::PlaceProduct(std::string_view stamp, std::string_view bytes, std::string* path,
                                               std::string_view packed, std::shared_ptr<HeldProduct>* held) {
  const std::string folder = ProductFolder(data_path_, stamp);
  const std::string plain = folder + ProductFileName(stamp);
  const std::string name = packing_ == Packing::kGzip ? plain + std::string(kGzipSuffix) : plain;
  const std::string other_minute = IsReadMinute(StampMinute(stamp))
                                       ? folder + ProductFileName(OtherReadMinuteStamp(stamp))
                                       : std::string();
  if (Characters(name) > kMaxFileNameLength) FailInTree(ENAMETOOLONG, name);
  const std::string series = ProductSeries(bytes);
  AdmitSeries(series);
  MakeFolder(folder);
  const ProductBytes product = [bytes] { return bytes; };
  // Another job or program may take a name first; then judge again.
  constexpr int kTries = 3;
  thread_local std::string compressed;
  for (int tries = 0; tries < kTries; ++tries) {
    // A look before the work of writing: most products are new, and an
    // import done again finds its products there.
    if (const std::optional<Placement> verdict = Judge(plain, other_minute, series, product, path)) return *verdict;
    *path = name;
    std::string_view laid = bytes;
    if (packing_ == Packing::kGzip) {
      if (packed.empty() || !FitToLayAsItCame(packed, bytes)) {
        GzipForTree(bytes, &compressed);
        packed = compressed;
      }
      laid = packed;
    }
    if (held != nullptr) {
      // Whole on the disk, named later.
      auto product_held = std::make_shared<HeldProduct>();
      product_held->file_ = WriteHeld(folder, name, laid);
      product_held->folder_ = folder;
      product_held->name_ = name;
      product_held->plain_ = plain;
      product_held->other_minute_ = other_minute;
      product_held->series_ = series;
      product_held->packed_ = packing_ == Packing::kGzip;
      *held = std::move(product_held);
      return Placement::kWritten;
    }
    // The written file gets its name only if the hour is still free under
    // the lock, which the other imports of the tree take as well.
    std::optional<MonthLock> lock;
    std::optional<Placement> verdict;
    std::string judged_path;
    const bool named = WriteNew(folder, name, laid, [&] {
      if (!lock) lock.emplace(folder);
      verdict = Judge(plain, other_minute, series, product, &judged_path);
      return !verdict;
    });
    if (named) return Placement::kWritten;
    if (verdict) {
      *path = judged_path;
      return *verdict;
    }
  }
  *path = name;
  return Placement::kConflict;  // the name keeps changing under this run
}

TargetTree::Placement TargetTree::NameHeld(HeldProduct& held, std::string* path) {
  // Its bytes, read back only when something holds one of its names.
  std::string read;
  const ProductBytes bytes = [&]() -> std::string_view {
    if (read.empty()) {
      read = ReadWhole(held.file_, held.packed_ ? kMaxGzipProductFile : kMaxInflatedProduct, held.name_);
      if (held.packed_) {
        const std::optional<std::string_view> plain = ReadAsTheToolsDo(read);
        if (!plain) FailInTree(EIO, held.name_);  // what this run wrote itself
        read = std::string(*plain);
      }
    }
    return read;
  };
  constexpr int kTries = 3;
  for (int tries = 0; tries < kTries; ++tries) {
    MonthLock lock(held.folder_);
    if (const std::optional<Placement> verdict = Judge(held.plain_, held.other_minute_, held.series_, bytes, path)) {
      Discard(held.file_);
      return *verdict;
    }
    if (NameWhole(held.file_, held.name_)) {
      *path = held.name_;
      return Placement::kWritten;
    }
  }
  Discard(held.file_);
  *path = held.name_;
  return Placement::kConflict;  // the name keeps changing under this run
}

bool TargetTree::WriteNew(const std::string& folder, const std::string& path, std::string_view bytes,
                          const BeforeNaming& before_naming) {
  WrittenFile file = WriteWhole(folder, path, bytes);
  if (!before_naming()) return false;  // gone with `file`
  return NameWhole(file, path);
}

std::string TargetTree::ReadWhole(const WrittenFile& file, std::size_t limit, const std::string& path) {
  SourceFile source;
  if (const int err = source.Open(NameToRead(file))) FailInTree(err, path);
  std::string bytes;
  try {
    if (!ReadAll(source, limit, &bytes, source.size())) FailInTree(EFBIG, path);
  } catch (const SourceError&) {
    FailInTree(EIO, path);
  }
  return bytes;
}

TargetTree::WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : handle_(other.handle_), temporary_(std::move(other.temporary_)) {
  other.handle_ = -1;
}

TargetTree::WrittenFile& TargetTree::WrittenFile::operator=(WrittenFile&& other) noexcept {
  if (this != &other) {
    Discard(*this);
    handle_ = other.handle_;
    temporary_ = std::move(other.temporary_);
    other.handle_ = -1;
  }
  return *this;
}

TargetTree::WrittenFile::~WrittenFile() { Discard(*this); }

void TargetTree::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The month folders hold the names of the products; the year folders and
  // the data path's folder the names of the folders made.
  std::set<std::string> folders;
  for (const std::string& month : folders_) {
    folders.insert(month);
    folders.insert(month.substr(0, month.size() - 3));  // data path YYYY/
  }
  const std::string base = DataPathFolder(data_path_);
  folders.insert(base.empty() ? "." : base);
  for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace pluv
