/*
 * Starts pluvaccum on the real system with the process's arguments; returns its exit status.
 */
#include "pluvaccum/pluvaccum.h"

int main(int argc, char** argv) {
  return pluv::RunPluvaccum(pluv::SystemPlatform(), pluv::CommandLineArguments(argc, argv));
}
