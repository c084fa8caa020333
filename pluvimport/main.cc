#include <string>
#include <vector>

#include "pluvimport/pluvimport.h"

int main(int argc, char** argv) {
  return pluv::RunPluvimport(pluv::SystemPlatform(), std::vector<std::string>(argv + 1, argv + argc));
}
