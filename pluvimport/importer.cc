#include "pluvimport/importer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/gzip_file.h"
#include "common/platform.h"
#include "common/product_tree.h"
#include "common/rw_product.h"
#include "pluvimport/sources/folder_names.h"
#include "pluvimport/sources/source_files.h"
#include "pluvimport/sources/tar_reader.h"
#include "pluvimport/tree/target_tree.h"

namespace pluv {

namespace {

// A member path that would lead out of a folder it were unpacked into, on
// any system: absolute, on a drive (C:\x, Z:/x), on a server
// (\\server\share\x), or up through ".." between "/" or "\". The same
// members are reported on Linux and on Windows.
bool UnsafePath(std::string_view path) {
  constexpr std::string_view kSeparators = "/\\";
  if (!path.empty() && kSeparators.find(path.front()) != std::string_view::npos) return true;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) return true;
  while (!path.empty()) {
    const std::size_t slash = path.find_first_of(kSeparators);
    if (path.substr(0, slash) == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

// The first part of a compressed stream that is inflated to tell what it
// holds: a bzip2 block gives its first byte only when it is whole.
constexpr std::size_t kCompressedHead = 1 << 20;
// The compressed bytes a decompression takes at a time.
constexpr std::size_t kInflateInputBlock = 1 << 18;

// Something larger than any product of its kind can be, `limit` bytes.
Problem TooLarge(std::size_t limit) {
  return {std::string(kTooLarge), "mehr als " + std::to_string(limit) + " Bytes"};
}

std::string Joined(const std::string& folder, const std::string& name) {
  return !folder.empty() && IsSeparator(folder.back()) ? folder + name : folder + kDirSeparator + name;
}

}  // namespace

Importer::Importer(Workers& workers, const std::string& data_path) : workers_(workers) {
  const std::string folder = DataPathFolder(data_path);
  tree_prefix_ = data_path.substr(folder.size());
  tree_folder_known_ = IdentifyFolder(folder.empty() ? "." : folder, &tree_folder_);
}

void Importer::Submit(Job job) {
  ++submitted_;
  workers_.Submit(std::move(job));
}

void Importer::SubmitProduct(Job job, const Stream& stream) {
  for (const SealChain* seal = stream.seals; seal != nullptr; seal = seal->outer) {
    job.seals.push_back({seal->stream, seal->source->member_read()});
  }
  Submit(std::move(job));
}

void Importer::TellSeal(std::uint64_t stream, std::uint64_t member, bool held) {
  Outcome seal;
  seal.kind = Outcome::Kind::kSealed;
  seal.seals.push_back({stream, member});
  seal.seal_held = held;
  Submit(ReadyJob(std::move(seal)));
}

void Importer::Report(const std::string& origin, Problem problem) {
  Outcome outcome;
  outcome.kind = Outcome::Kind::kError;
  outcome.origin = origin;
  outcome.problem = std::move(problem);
  Submit(ReadyJob(std::move(outcome)));
}

void Importer::NoProduct(const std::string& origin, const std::string& name, std::string detail) {
  Submit(ReadyJob(NoProductOutcome(origin, name, /*named=*/false, std::move(detail))));
}

void Importer::PassOver(const std::string& origin) {
  Outcome outcome;
  outcome.kind = Outcome::Kind::kPassedOver;
  outcome.origin = origin;
  Submit(ReadyJob(std::move(outcome)));
}

void Importer::ImportSource(const std::string& path) {
  EntryKind kind;
  if (const int err = ExamineSource(path, &kind)) {
    Report(path, {std::string(err == ENOENT ? kNotFound : kNotReadable), SystemMessage(err)});
  } else if (kind == EntryKind::kFolder) {
    ImportFolder(path);
  } else {
    const std::uint64_t start = StartNamedSource();
    ImportFile(path, /*named=*/true);
    EndNamedSource(path, start);
  }
}

bool Importer::ImportFetched(ByteSource& in, const std::string& address, const std::string& name, std::int64_t size,
                             bool named) {
  const std::uint64_t start = StartNamedSource();
  const bool whole = ImportOpened(in, address, name, size, named);
  if (named) EndNamedSource(address, start);
  return whole;
}

void Importer::ReportFailure(const std::string& origin, Problem problem) { Report(origin, std::move(problem)); }

void Importer::Tell(Outcome outcome) { Submit(ReadyJob(std::move(outcome))); }

std::uint64_t Importer::StartNamedSource() {
  named_archive_ = false;
  return submitted_;
}

void Importer::EndNamedSource(const std::string& origin, std::uint64_t start) {
  // The outcomes of the file came; then its end: an error if none of them
  // was more than passed over (an archive of other files, say).
  Outcome end;
  end.kind = Outcome::Kind::kSourceEnd;
  end.origin = origin;
  end.source_start = start;
  end.source_end = submitted_;
  end.problem = {std::string(kNoRwProduct), named_archive_ ? "Archiv ohne RW-Produkte" : "nichts darin"};
  Submit(ReadyJob(std::move(end)));
}

bool Importer::IsTreeFolder(const std::string& parent_path, const std::string& name) const {
  // A year folder, or the import's notes.
  const std::string_view rest = std::string_view(name).substr(std::min(name.size(), tree_prefix_.size()));
  const bool year = rest.size() == 4 && AllDigits(rest);
  if (!tree_folder_known_ || !name.starts_with(tree_prefix_) || !(year || rest == TargetTree::kNotesFolder)) {
    return false;
  }
  FolderIdentity parent;
  return IdentifyFolder(parent_path, &parent) && parent == tree_folder_;
}

void Importer::ImportFolder(const std::string& path) {
  // Each folder takes half of the memory for names that the folders around
  // it left: the walk holds a bounded amount of names, however large and
  // deep the folders are; a large folder is read in several passes.
  const std::size_t share = std::max(kMinFolderNameBytes, folder_name_bytes_left_ / 2);
  const std::size_t left_before = folder_name_bytes_left_;
  folder_name_bytes_left_ -= std::min(share, folder_name_bytes_left_);
  struct Restore {
    std::size_t& left;
    std::size_t before;
    ~Restore() { left = before; }
  } restore{folder_name_bytes_left_, left_before};

  FolderNames folder(path, share);
  std::vector<std::string> names;
  while (folder.NextBatch(&names)) {
    for (const std::string& name : names) ImportFolderEntry(path, name);
  }
  if (folder.error() != 0) Report(path, {std::string(kNotReadable), SystemMessage(folder.error())});
}

void Importer::ImportFolderEntry(const std::string& folder, const std::string& name) {
  const std::string entry = Joined(folder, name);
  EntryKind kind;
  if (const int err = ExamineEntry(entry, &kind)) {
    if (err != ENOENT) Report(entry, {std::string(kNotReadable), SystemMessage(err)});
    return;  // ENOENT: gone meanwhile
  }
  // Links to files are read; links to folders are not followed, so that
  // no walk can go round in circles.
  switch (kind) {
    case EntryKind::kFolder:
      if (!IsTreeFolder(folder, name)) ImportFolder(entry);
      break;
    case EntryKind::kFile: ImportFile(entry, /*named=*/false); break;
    case EntryKind::kLinkToNothing: NoProduct(entry, name, "Verknüpfung ins Leere"); break;
    case EntryKind::kLinkToFolder: NoProduct(entry, name, "Verknüpfung auf einen Ordner"); break;
    case EntryKind::kOther: NoProduct(entry, name, "keine Datei"); break;
  }
}

void Importer::ImportFile(const std::string& path, bool named) {
  SourceFile file;
  if (const int err = file.Open(path)) {
    Report(path, {std::string(err == ENOENT ? kNotFound : kNotReadable), SystemMessage(err)});
    return;
  }
  ImportOpened(file, path, path, file.size(), named);
}

bool Importer::ImportOpened(ByteSource& source, const std::string& origin, const std::string& name, std::int64_t size,
                            bool named) {
  InflateBudget budget;
  PeekSource in(source);
  try {
    ImportStream(in, {origin, name, 0, false, size, &budget, named});
  } catch (const SourceError& e) {
    Report(e.origin().empty() ? origin : e.origin(), e.problem());
    return false;
  }
  return true;
}

void Importer::ImportStream(PeekSource& in, const Stream& stream) {
  const Form form = Sniff(in.Peek(kSniffSize));
  switch (form) {
    case Form::kGzip:
    case Form::kBzip2: ImportCompressed(in, form, stream); break;
    case Form::kTar: ImportArchive(in, stream); break;
    default: ImportContent(in, form, stream); break;
  }
}

void Importer::ImportCompressed(PeekSource& in, Form form, const Stream& stream) {
  if (stream.depth >= kMaxDepth) {
    Report(stream.origin, {std::string(kTooDeep), ""});
    return;
  }
  // What it holds, told by the first bytes that its first part inflates to
  // (bzip2 gives nothing before a whole block, of up to 900 kB).
  const std::string_view first = in.Peek(kCompressedHead);
  const bool prefix = first.size() == kCompressedHead;
  std::string head;
  std::optional<SourceError> damage;
  try {
    head = InflateHead(first, form, kSniffSize, prefix);
  } catch (const SourceError& e) {
    if (form != Form::kGzip) throw;
    damage = e;
  }
  const Form content = damage ? Form::kOther : Sniff(head);
  const bool product = content == Form::kRwProduct || content == Form::kHdf5;
  if (form == Form::kGzip) {
    // A gzip stream is judged as the tools judge it, by their inflater: a
    // product on a worker; one whose head looked damaged, or whose first
    // part gave too little to tell (a long name in its header), here.
    if (product) {
      SubmitCompressed(in, form, content, stream);
      return;
    }
    if ((damage || (prefix && head.size() < kSniffSize)) && ImportWhole(in, stream, damage)) return;
  } else if (product && stream.size >= 0 && static_cast<std::uint64_t>(stream.size) <= MaxProductBytes(content)) {
    SubmitCompressed(in, form, content, stream);
    return;
  }
  // Archives and anything large are inflated as they are read; nothing of
  // them is held whole.
  Stream inner = stream;
  inner.depth = stream.depth + 1;
  inner.inflated = true;
  inner.size = -1;
  inner.gzip_content = form == Form::kGzip;
  InflatingSource inflating(in, form, stream.budget, kInflateInputBlock, /*prefix=*/false,
                            /*earning=*/!stream.inflated);
  // Its checksums come at each member's end: products read from it are
  // named once they held, and never when they failed.
  const SealChain seals{++decompressions_, &inflating, stream.seals};
  inner.seals = &seals;
  std::uint64_t verified_below = 0;
  inflating.OnMemberVerified([&](std::uint64_t member) {
    verified_below = member + 1;
    TellSeal(seals.stream, member, /*held=*/true);
  });
  PeekSource peek(inflating);
  try {
    ImportStream(peek, inner);
    // The rest is read for the checksums of what was read before.
    inflating.ReadToTheEnd();
  } catch (const SourceError&) {
    // What was read before a failure elsewhere (a damaged archive) is
    // sound once the checksums at the end of the stream hold; when they do
    // not, the damaged compression was the cause, and is reported.
    std::optional<SourceError> cause;
    if (!inflating.failed()) {
      try {
        inflating.ReadToTheEnd();
      } catch (const SourceError& e) {
        if (e.problem().reason == kDamagedCompression) cause = e;
      }
    }
    // Members verified before keep what they held.
    if (!inflating.finished()) TellSeal(seals.stream, std::max(inflating.member(), verified_below), /*held=*/false);
    if (cause) throw *cause;
    throw;
  }
}

bool Importer::ImportWhole(PeekSource& in, const Stream& stream, const std::optional<SourceError>& damage) {
  // Once at a time: a stream of such streams takes no more memory.
  const std::string_view packed = in.Peek(kMaxGzipProductFile + 1);
  if (packed.size() > kMaxGzipProductFile || whole_inflated_) {
    // Larger than the tools read: ISA-L's verdict stands, or it is read on as
    // any large stream.
    if (damage) throw *damage;
    return false;
  }
  std::size_t size = 0;
  try {
    size = inflater_.Inflate(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size(),
                             whole_buffer_.get(), kWholeInflatedBytes);
  } catch (const EInOutError& e) {
    if (e.code() == kLargerThanProduct) {
      if (damage) throw *damage;
      return false;
    }
    throw SourceError(kDamagedCompression,
                      damage ? damage->problem().detail : DescribeGzipDamage(packed, kWholeInflatedBytes));
  }
  if (!stream.inflated) stream.budget->Earn(packed.size());
  stream.budget->Spend(size);
  Stream inner = stream;
  inner.depth = stream.depth + 1;
  inner.inflated = true;
  inner.size = static_cast<std::int64_t>(size);
  MemorySource memory(std::string_view(reinterpret_cast<const char*>(whole_buffer_.get()), size));
  PeekSource peek(memory);
  whole_inflated_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{whole_inflated_};
  ImportStream(peek, inner);
  return true;
}

void Importer::SubmitCompressed(PeekSource& in, Form form, Form content, const Stream& stream) {
  // A product, compressed: to a worker whole, to be inflated there while
  // this thread reads on. A gzip stream larger than the tools read is no
  // product of the tree.
  const std::size_t limit = form == Form::kGzip && content == Form::kRwProduct
                                ? kMaxGzipProductFile
                                : MaxProductBytes(content);
  const bool too_large = stream.size >= 0 && static_cast<std::uint64_t>(stream.size) > limit;
  Job job;
  if (!too_large) job.bytes = workers_.TakeBuffer();
  if (too_large || !ReadAll(in, limit, &job.bytes, stream.size)) {
    Report(stream.origin, TooLarge(limit));
    return;
  }
  // Compressed bytes of the source itself earn the budget; inflated ones
  // are handed on. What the worker inflates counts either way.
  if (stream.inflated) {
    stream.budget->HandOn(job.bytes.size());
  } else {
    stream.budget->Earn(job.bytes.size());
  }
  stream.budget->SpendOnProduct(MaxProductBytes(content));
  job.origin = stream.origin;
  job.name = stream.name;
  job.form = form;
  job.content = content;
  job.named = stream.named;
  SubmitProduct(std::move(job), stream);
}

void Importer::ImportArchive(PeekSource& in, const Stream& stream) {
  if (stream.depth >= kMaxDepth) {
    Report(stream.origin, {std::string(kTooDeep), ""});
    return;
  }
  if (stream.named) named_archive_ = true;
  TarReader reader(in, stream.budget, stream.inflated);
  TarReader::Member member;
  while (reader.Next(&member)) {
    const std::string origin = MemberOrigin(stream.origin, member.path);
    switch (member.type) {
      case TarReader::Member::Type::kDirectory: {
        // Named like a product, a folder stands where a product was expected.
        std::string_view path = member.path;
        while (path.ends_with('/')) path.remove_suffix(1);
        if (NamedLikeProduct(path)) Report(origin, {std::string(kNoRwProduct), "Ordner im Archiv"});
        continue;
      }
      case TarReader::Member::Type::kLink:
        Report(origin, {std::string(kLinkMember), "nicht gefolgt"});
        continue;
      case TarReader::Member::Type::kOther:
        NoProduct(origin, member.path, member.what);
        continue;
      case TarReader::Member::Type::kFile: break;
    }
    if (UnsafePath(member.path)) {
      Report(origin, {std::string(kUnsafePath), "nicht gelesen"});
      continue;
    }
    PeekSource data(reader.Data());
    try {
      // A sparse member's holes are made up as it is read, like inflated
      // bytes: a product of them is handed on, other bytes are waste.
      Stream inner{origin, member.path, stream.depth + 1, stream.inflated || member.sparse,
                   member.size, stream.budget, /*named=*/false};
      inner.seals = stream.seals;
      ImportStream(data, inner);
      // The rest of the member is passed by here, so that a failure on the
      // way names it: in a compressed archive by inflating it, within the
      // budget, which grows with what is read on the way.
      reader.SkipData();
    } catch (SourceError& e) {
      if (e.origin().empty()) e.set_origin(origin);
      if (reader.Broken() || e.ends_archive()) throw;
      // The member's own data was bad; the archive reads on.
      Report(e.origin(), e.problem());
    }
  }
}

void Importer::ImportContent(PeekSource& in, Form form, const Stream& stream) {
  if (stream.gzip_content && form == Form::kRwProduct) {
    // A gzip stream of a product that was not judged whole: larger than the
    // tools read a product kept with gzip.
    Report(stream.origin, TooLarge(kMaxGzipProductFile));
    return;
  }
  if (form == Form::kOther) {
    if (stream.named) {
      Report(stream.origin, {std::string(kNoRwProduct), std::string(DescribeOther(in.Peek(kSniffSize)))});
    } else {
      NoProduct(stream.origin, stream.name, in.Peek(1).empty() ? "leer" : "unbekanntes Format");
    }
    return;
  }
  Job job;
  job.bytes = workers_.TakeBuffer();
  if (!ReadAll(in, MaxProductBytes(form), &job.bytes, stream.size)) {
    // Larger than any product of its form; the rest is passed by within the
    // source's budget. An HDF5 file this large is no RW product.
    if (form == Form::kHdf5 && !NamedLikeProduct(stream.name) && !stream.named) {
      PassOver(stream.origin);
    } else {
      Report(stream.origin, TooLarge(MaxProductBytes(form)));
    }
    return;
  }
  if (stream.inflated) stream.budget->HandOn(job.bytes.size());
  job.origin = stream.origin;
  job.name = stream.name;
  job.form = form;
  job.named = stream.named;
  SubmitProduct(std::move(job), stream);
}

}  // namespace pluv
