#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Failure.h"

// Runs `action` and checks that it fails with `status` and a message holding `text`,
// once every occurrence of `omit` (say, a scratch directory's path) is taken out of it.
template <typename Action>
void expectFailure(Action&& action, int status, const std::string& text,
                   const std::string& omit = "") {
  try {
    action();
    ADD_FAILURE() << "expected a failure with status " << status << " and \"" << text << "\"";
  } catch (const Failure& failure) {
    std::string message = failure.what();
    for (size_t at; !omit.empty() && (at = message.find(omit)) != std::string::npos;) {
      message.erase(at, omit.size());
    }
    EXPECT_EQ(failure.getStatus(), status) << message;
    EXPECT_NE(message.find(text), std::string::npos)
        << "message: " << message << "\nexpected to hold: " << text;
  }
}
