/*
 * Runs pluvscan on the system platform with the process's arguments and returns its exit status.
 */
#include "pluvscan/pluvscan.h"

int main(int argc, char** argv) {
  return pluv::RunPluvscan(pluv::SystemPlatform(), pluv::CommandLineArguments(argc, argv));
}
