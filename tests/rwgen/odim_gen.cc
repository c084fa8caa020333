#include "odim_gen.h"

namespace rwgen {

// Placeholder until the generator lands.
std::string OdimFile(const OdimSpec&) { return {}; }
OdimCellFunction OdimRainField(int) { return [](int, int) -> std::uint16_t { return 0; }; }

}  // namespace rwgen
