/*
 * Tells HDF5 data by its first eight bytes, and gives each OdimConverter a State of its own behind
 * a pointer.
 */
#include "pluvimport/odim.h"

namespace pluv {

// Placeholder until the conversion lands.
bool LooksLikeHdf5(std::string_view bytes) {
  // Input shorter than eight bytes gives a shorter substring, which never equals the signature, so
  // it returns false.
  return bytes.substr(0, 8) == std::string_view("\x89HDF\r\n\x1a\n", 8);
}

struct OdimConverter::State {};
OdimConverter::OdimConverter() : state_(std::make_unique<State>()) {}
OdimConverter::~OdimConverter() = default;
OdimOutcome OdimConverter::Convert(std::string_view) { return {}; }
int OdimConverter::GridTables() const { return 0; }

}  // namespace pluv
