// RW products in the ODIM_H5 form (HDF5), which the weather service has
// published since late 2025, converted onto the 900 x 900 grid of the binary
// RW products that the period tools read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pluv {

// What the conversion of one HDF5 file gives.
struct OdimOutcome {
  enum class Kind {
    kConverted,  // an RW product: `stamp` and `product` are set
    kNotRw,      // a readable HDF5 file, but no RW composite (another product)
    kDamaged,    // unreadable, or an RW product without what the conversion needs
  };
  Kind kind = Kind::kDamaged;
  // kDamaged: the reason as a short German text for the summary, one of a
  // small fixed set (kOdimUnreadable, kOdimIncomplete, kOdimBadTime), and the
  // detail for the report line (which attribute, which value).
  std::string reason;
  std::string detail;
  std::string stamp;        // YYMMDDHHmm: /dataset1/what enddate and endtime
  std::string product;      // the binary RW product: header, byte 3, 900 x 900 words
  std::size_t clipped = 0;  // cells whose value was cut to 4095
};

// The reasons of kDamaged.
inline constexpr std::string_view kOdimUnreadable = "HDF5-Datei nicht lesbar";
inline constexpr std::string_view kOdimIncomplete = "HDF5-Angaben fehlen oder ungültig";
inline constexpr std::string_view kOdimBadTime = "Zeitangabe ungültig";

// What converts HDF5 files: in this process, or in a helper process.
class OdimConversion {
 public:
  virtual ~OdimConversion() = default;
  virtual OdimOutcome Convert(std::string_view file_bytes) = 0;
};

// Converts HDF5 files; keeps the cell table of every grid description it
// has met, so that each is computed once per run. Safe to call from several
// threads (the HDF5 library is entered by one thread at a time).
class OdimConverter : public OdimConversion {
 public:
  OdimConverter();
  ~OdimConverter();
  OdimConverter(const OdimConverter&) = delete;
  OdimConverter& operator=(const OdimConverter&) = delete;

  OdimOutcome Convert(std::string_view file_bytes) override;
  // How many grid descriptions have had their cell table computed.
  int GridTables() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pluv
