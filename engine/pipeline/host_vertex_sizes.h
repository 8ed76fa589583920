// What the host's size functions say of a vertex, in input units. An answer that is no opinion, or that no mesh could
// follow, comes back empty. A status is the host's own.
#pragma once

#include <optional>

#include "kernel/geometry/tensor.h"
#include "session/session.h"

namespace tfe {

[[nodiscard]] inline int ask_host_size(const Session& session, int id, std::optional<double>& size) {
  size.reset();
  if (!session.size_functions.size_at_vertex || id == 0) return kOk;
  double answer = 0;
  TFE_TRY(session.size_functions.size_at_vertex(id, &answer));
  if (answer > 0 && std::isfinite(answer)) size = answer;
  return kOk;
}

[[nodiscard]] inline int ask_host_size(const Session& session, int id, std::optional<Tensor>& metric) {
  metric.reset();
  if (!session.size_functions.metric_at_vertex || id == 0) return kOk;
  Tensor answer{};
  TFE_TRY(session.size_functions.metric_at_vertex(id, answer.data()));
  const bool finite = std::ranges::all_of(answer, [](double term) { return std::isfinite(term); });
  if (finite && !tfe_metric_is_null(answer)) metric = answer;
  return kOk;
}

}  // namespace tfe
