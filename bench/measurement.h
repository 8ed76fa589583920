// Timed runs. Each has a process of its own, so that it starts cold and its peak of memory is its own.
#pragma once

#include "layer_request.h"
#include "surfaces.h"

struct Parallelism {
  int subdomains = 1;  // 0 leaves the count to the mesher
  int threads = 1;
};

struct Measurement {
  bool valid = false;  // false also when the compute failed or its process died
  bool cut = false;    // the process was stopped at its time limit
  int tetrahedra = 0;
  int prisms = 0;
  int pyramids = 0;
  double seconds = 0;     // elapsed, in the compute alone
  double peak_bytes = 0;  // resident, of the whole process

  double seconds_each() const { return seconds / tetrahedra; }
};

enum class Sizes {
  Default,
  UnitGradation,  // gradation=1, so that the size stays that of the surface everywhere
};

// Fills the surface with default parameters but for the sub-domains, the threads and the sizes.
Measurement measure_compute(const Surface& surface, Parallelism parallelism, Sizes sizes);

// Fills the surface with metric=anisotropic and default parameters otherwise, with the layers asked for or, without a
// request, none; a run that passes the limit is cut.
Measurement measure_layered(const Surface& surface, const LayerRequest* request, int limit_seconds);

// The unit of time that makes machines comparable: sorting ten million random 64-bit integers.
Measurement measure_yardstick();
