/*
 * Starts pluvcount with the system platform and the process's command-line arguments.
 */
#include "pluvcount/pluvcount.h"

int main(int argc, char** argv) {
  return pluv::RunPluvcount(pluv::SystemPlatform(), pluv::CommandLineArguments(argc, argv));
}
