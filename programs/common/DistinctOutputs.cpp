/*
 * Compares outputs with inputs by file identity and throws at the first match, taking the outputs
 * in their given order.
 */
#include "DistinctOutputs.h"

#include "Failure.h"
#include "FileIdentity.h"

void requireOutputsDistinct(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs) {
  std::vector<FileIdentity> inputIdentities;
  inputIdentities.reserve(inputs.size());
  // Empty names get an entry too, so that index i means the same input in both lists; the loop
  // below skips them.
  for (const NamedFile& input : inputs) inputIdentities.emplace_back(input.name);
  for (const NamedFile& output : outputs) {
    if (output.name.empty()) continue;
    const FileIdentity outputIdentity(output.name);
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].name.empty() || !outputIdentity.sameFile(inputIdentities[i])) continue;
      throw Failure(Failure::badInput, output.role + " would overwrite " + inputs[i].role,
                    output.name + " is " + inputs[i].name);
    }
  }
}
