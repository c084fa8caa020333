#include "pluvreihe/pluvreihe.h"

// Runs the program on the real platform with the process's arguments.
int main(int argc, char** argv) {
  return pluv::RunPluvreihe(pluv::SystemPlatform(), pluv::CommandLineArguments(argc, argv));
}
