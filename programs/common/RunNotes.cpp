/*
 * Writes one-line notes about a finished run to standard error, program name first and dataset
 * name last. The three warnings test their own condition and return silently when it does not
 * hold, so a caller can call them after a run without checking first.
 */
#include "RunNotes.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "MessageText.h"
#include "UKMeans.h"

void noteCycle(const char* program, const RunReport& report, const std::string& datasetName) {
  if (!report.stoppedOnCycle) return;
  std::cerr << program << ": centroids cycle, the run stopped after pass " << report.passes << ": "
            << printableText(datasetName) << std::endl;
}

void notePassLimit(const char* program, const RunReport& report, const std::string& datasetName) {
  if (!report.stoppedAtPassLimit) return;
  std::cerr << program << ": pass limit reached, the run stopped after pass " << report.passes
            << ": " << printableText(datasetName) << std::endl;
}

// Compares the K the run ended with to the K asked for: 50 against 500 prints the note, 500
// against 500 prints nothing.
void noteLoweredK(const char* program, const RunReport& report, const UKMeans& run,
                  const std::string& datasetName) {
  // A dataset without objects seeds nothing whatever k is: there is nothing to warn about.
  if (run.getK() == 0 || run.getK() >= report.requestedK) return;
  std::cerr << program << ": k is " << report.requestedK << " but the dataset has " << run.getK()
            << " distinct first samples: the run used K = " << run.getK() << ": "
            << printableText(datasetName) << std::endl;
}

void reportRun(const char* program, double seconds, const RunReport& report, const UKMeans& run,
               const std::string& datasetName) {
  // to_chars writes no terminator, so it is offered one byte less than the buffer and the null
  // goes where it stopped. A shortest-form double fits easily.
  char cost[32];
  *std::to_chars(cost, cost + sizeof cost - 1, run.getTotalCost()).ptr = '\0';
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", seconds);
  std::cerr << program << ": " << time << " s, " << report.passes
            << (report.passes == 1 ? " pass" : " passes") << ", total cost " << cost
            << ", K = " << run.getK();
  if (report.restarts > 1) {
    std::cerr << ", restart " << report.keptRestart << " of " << report.restarts << " kept ("
              << report.passesOfAllRestarts << " passes in all)";
  }
  // Tested for presence, not value, so a count of 0 is still printed.
  if (report.expectedDistances) {
    std::cerr << ", " << *report.expectedDistances << " expected distances";
  }
  std::cerr << ": " << printableText(datasetName) << std::endl;
}
