/*
 * Starts pluvconv on the real system with the process's arguments; returns its exit status.
 */
#include "pluvconv/pluvconv.h"

int main(int argc, char** argv) {
  return pluv::RunPluvconv(pluv::SystemPlatform(), pluv::CommandLineArguments(argc, argv));
}
