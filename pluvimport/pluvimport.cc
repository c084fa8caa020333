#include "pluvimport/pluvimport.h"

namespace pluv {

int RunPluvimport(Platform&, const std::vector<std::string>&) { return 0; }

}  // namespace pluv
