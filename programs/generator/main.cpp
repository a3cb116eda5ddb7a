// ravlek-gen: makes the data, real and rand datasets of the accuracy experiment.
#include <iostream>
#include <string_view>
#include <vector>

#include "Failure.h"
#include "Generator.h"
#include "GeneratorOptions.h"
#include "ProcessWrapper.h"

namespace {

std::vector<std::string_view> arguments;

int generate() {
  const GeneratorOptions options = GeneratorOptions::parse(arguments);
  if (options.help) {
    std::cout << GeneratorOptions::usage() << std::flush;
    return 0;
  }
  Generator(options).run(std::cerr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  arguments.assign(argv + 1, argv + argc);
  return runReportingFailures("ravlek-gen", generate);
}
