/*
 * Maps each added clustering method to the short key that --methods accepts and to its table
 * label, which starts with that key.
 */
#include "ExperimentMethods.h"

const char* ExperimentMethods::keyOf(Method method) {
  switch (method) {
    case Method::medoids:
      return "medoids";
    case Method::fdbscan:
      return "fdbscan";
    case Method::worlds:
      return "worlds";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string ExperimentMethods::labelOf(Method method) {
  switch (method) {
    case Method::medoids:
      return "medoids UK-medoids";
    case Method::fdbscan:
      return "fdbscan FDBSCAN, noise last";
    case Method::worlds:
      return "worlds representative world";
  }
  return "";
}
