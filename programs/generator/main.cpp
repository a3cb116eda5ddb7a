// ravlek-gen: makes the data, real and rand datasets of the accuracy experiment.
#include <iostream>

#include "CommandLine.h"
#include "Generator.h"
#include "GeneratorOptions.h"
#include "ProcessWrapper.h"

int main(int argc, char** argv) {
  return runReportingFailures("ravlek-gen", [&] {
    const CommandLine line(GeneratorOptions::programSpec(), argc, argv);
    if (line.answeredHelpOrVersion(std::cout)) return 0;
    Generator(GeneratorOptions::from(line)).run(std::cerr);
    return 0;
  });
}
