// The statuses that engine functions return. No exception crosses a function.
#pragma once

#include <tessiva/types.h>

namespace tfe {

constexpr int kOk = TESSIVA_STATUS_OK;  // also when an operator ran and refused
constexpr int kFailure = TESSIVA_STATUS_ERROR;
constexpr int kNoMemory = TESSIVA_STATUS_NO_MEMORY;
constexpr int kInterrupted = TESSIVA_STATUS_INTERRUPTED;

}  // namespace tfe

// Evaluates an expression that gives a status, and returns that status from the caller unless it is kOk.
#define TFE_TRY(...)                                                                   \
  do {                                                                                 \
    if (const int tfe_status_ = (__VA_ARGS__); tfe_status_ != ::tfe::kOk) [[unlikely]] \
      return tfe_status_;                                                              \
  } while (false)
