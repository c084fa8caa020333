// Reads the sources on the main thread: walks folders in name order, opens
// files, inflates and unpacks streams as their first bytes tell, and hands
// every product, or what may be one, to the workers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/gzip_file.h"
#include "pluvimport/products/problem.h"
#include "pluvimport/sources/source_files.h"
#include "pluvimport/sources/streams.h"
#include "pluvimport/workers.h"

namespace pluv {

class Importer {
 public:
  // Archives in archives, and compression in compression, this deep at most.
  static constexpr int kMaxDepth = 8;
  // The names of source folders held at once, in all folders of the walk,
  // and the least a folder takes (a folder deep down, with little left).
  static constexpr std::size_t kFolderNameBytes = 8 << 20;
  static constexpr std::size_t kMinFolderNameBytes = 64 << 10;

  // `data_path` as typed: the year folders of the tree are not walked as sources.
  Importer(Workers& workers, const std::string& data_path);

  // Imports the file or folder `path` as the user named it. A file from
  // which nothing is read as a product is an error that says what it
  // seemed to be; what folders hold besides products is passed over.
  void ImportSource(const std::string& path);
  // Imports what the stream `in` brings from the web address `address`
  // (`name`: its file name, `size`: its size or -1), as a file the user
  // named (`named`) or one of a folder's. False when reading it ended
  // early (a failed transfer, a damaged archive or compression).
  bool ImportFetched(ByteSource& in, const std::string& address, const std::string& name, std::int64_t size,
                     bool named);
  // Reports that `origin` could not be read at all, counted as an error.
  void ReportFailure(const std::string& origin, Problem problem);
  // Hands on `outcome` after those of what was read before.
  void Tell(Outcome outcome);
  // The outcomes to come of all that was read so far (each thing read has one).
  std::uint64_t submitted() const { return submitted_; }

 private:
  // The decompressions around a stream that verify their checksums only
  // at their members' ends, innermost first: what is read from it is sound
  // once they did.
  struct SealChain {
    std::uint64_t stream = 0;  // the decompression's number in the run
    const InflatingSource* source = nullptr;
    const SealChain* outer = nullptr;
  };
  // A stream being read, and where it comes from.
  struct Stream {
    std::string origin;      // for report lines
    std::string name;        // its file or member name
    int depth = 0;           // archives and compressions around it
    bool inflated = false;   // read through a decompression: skipping costs inflating
    std::int64_t size = -1;  // its size in bytes, when known
    InflateBudget* budget = nullptr;
    bool named = false;      // the file the user named, or what its compression holds
    bool gzip_content = false;  // what a gzip stream inflates to as it is read
    const SealChain* seals = nullptr;
  };

  void ImportFolder(const std::string& path);
  void ImportFolderEntry(const std::string& folder, const std::string& name);
  void ImportFile(const std::string& path, bool named);
  // False when a SourceError ended the reading (it is reported).
  bool ImportOpened(ByteSource& source, const std::string& origin, const std::string& name, std::int64_t size,
                    bool named);
  // The outcomes of a named source start here; its end is judged by them.
  std::uint64_t StartNamedSource();
  void EndNamedSource(const std::string& origin, std::uint64_t start);
  void ImportStream(PeekSource& in, const Stream& stream);
  void ImportCompressed(PeekSource& in, Form form, const Stream& stream);
  // Hands the compressed product `in` (its content `content`) to the workers whole.
  void SubmitCompressed(PeekSource& in, Form form, Form content, const Stream& stream);
  // Inflates the gzip stream `in` whole with the tools' inflater and reads
  // what it holds, when it is no larger than they read; false when it is
  // larger (`damage`, ISA-L's verdict on its head, is thrown then, if any).
  bool ImportWhole(PeekSource& in, const Stream& stream, const std::optional<SourceError>& damage);
  void ImportArchive(PeekSource& in, const Stream& stream);
  void ImportContent(PeekSource& in, Form form, const Stream& stream);
  void Report(const std::string& origin, Problem problem);
  // Queues `job`, counting it among the outcomes to come.
  void Submit(Job job);
  // Queues `job`, a product read from `stream`, with the checksums that cover it.
  void SubmitProduct(Job job, const Stream& stream);
  // Tells that member `member` of the decompression `stream` held its
  // checksums (`held`), or that it and all members after it failed.
  void TellSeal(std::uint64_t stream, std::uint64_t member, bool held);
  void PassOver(const std::string& origin);
  // Something that is no product: an error when `name` says it is one,
  // else passed over.
  void NoProduct(const std::string& origin, const std::string& name, std::string detail);
  // True for a year folder of the tree, or its notes' folder, inside the
  // folder `parent_path`.
  bool IsTreeFolder(const std::string& parent_path, const std::string& name) const;

  Workers& workers_;
  std::string tree_prefix_;  // what the names of the tree's year folders begin with
  bool tree_folder_known_ = false;
  FolderIdentity tree_folder_;  // the folder that holds the year folders
  std::size_t folder_name_bytes_left_ = kFolderNameBytes;
  // Gzip streams inflated whole on this thread, one at a time, to the
  // largest product at most.
  static constexpr std::size_t kWholeInflatedBytes = kMaxHdf5ProductBytes;
  GzipInflater inflater_;
  std::unique_ptr<std::uint8_t[]> whole_buffer_{new std::uint8_t[kWholeInflatedBytes]};  // touched as filled
  bool whole_inflated_ = false;  // a stream inflated whole is being read
  std::uint64_t submitted_ = 0;   // jobs queued so far, each to give one outcome
  std::uint64_t decompressions_ = 0;  // decompressions begun, which number them
  bool named_archive_ = false;    // the named source being read is an archive
};

}  // namespace pluv
