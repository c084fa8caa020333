/*
 * Hands the system platform and command-line arguments to RunPluvdauer and returns its status.
 */
#include "pluvdauer/pluvdauer.h"

int main(int argc, char** argv) {
  return pluv::RunPluvdauer(pluv::SystemPlatform(), pluv::CommandLineArguments(argc, argv));
}
