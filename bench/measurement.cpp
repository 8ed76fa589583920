/*
 * Runs each measurement in a forked child that sends its Measurement back through a pipe, while
 * the parent waits and adds the peak of memory that the system reports for that child. Inside the
 * child, a context, a session and an input mesh are set up, the compute alone is timed, and the
 * result is checked against the surface. A step that fails gives a default Measurement, which is
 * not valid, so callers need to test one field.
 */
#include "measurement.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tessiva_tfe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "validity.h"

namespace {

template <typename Work>
double seconds_of(Work work) {
  // The steady clock does not jump when the system time is set during a run.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With a positive limit, the process is stopped when it runs for longer.
template <typename Measure>
Measurement in_own_process(Measure measure, unsigned limit_seconds = 0) {
  constexpr double kBytesPerKibibyte = 1024;
  constexpr ssize_t kSize = sizeof(Measurement);
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) return {};
  const auto [from_child, to_parent] = ends;

  const pid_t child = fork();
  if (child == 0) {
    // An alarm of 0 sets none. Otherwise SIGALRM ends the child by its default action. The limit
    // covers all the child does, setting up and checking included, not just the time reported as
    // seconds.
    alarm(limit_seconds);
    const Measurement measured = measure();
    // _exit leaves out the flush of stdio, so text the parent had buffered before the fork is not
    // printed a second time by the child.
    _exit(write(to_parent, &measured, kSize) == kSize ? 0 : 1);
  }
  // The parent must close its own copy of the writing end. A read ends when no writer is left, so
  // with this copy open it would wait forever for a child that died without answering.
  close(to_parent);
  Measurement result;
  const bool answered = read(from_child, &result, kSize) == kSize;
  close(from_child);

  rusage usage{};
  int status = 0;
  // wait4 reports the usage of this one child, whereas the total over all children would carry the
  // largest peak of earlier runs into later ones.
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  // No answer means the child died. Death by SIGALRM is a cut, with the limit as its time; any
  // other end is a plain invalid run.
  if (!answered) return {.cut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM, .seconds = limit_seconds * 1.0};
  // Linux gives the peak in kibibytes. It is filled in here because it is final once the child has
  // ended.
  result.peak_bytes = kBytesPerKibibyte * static_cast<double>(usage.ru_maxrss);
  return result;
}

int print_error(tessiva_message_t* message, void*) {
  int number = 0;
  const char* text = "";
  tessiva_message_get_number(message, &number);
  tessiva_message_get_description(message, &text);
  if (number < 0) std::fprintf(stderr, "error %d: %s\n", number, text);
  return TESSIVA_STATUS_OK;
}

bool copy_into(tessiva_mesh_t* mesh, const Surface& surface) {
  const int points = static_cast<int>(surface.points.size());
  const int triangles = static_cast<int>(surface.triangles.size());
  // Statuses are joined with a bitwise or, so that each call is made and a single nonzero one is
  // still seen at the end.
  int failed = tessiva_mesh_set_vertex_count(mesh, points) | tessiva_mesh_set_triangle_count(mesh, triangles);
  // The mesher numbers vertices and triangles from 1, the vectors from 0.
  for (int i = 0; i < points; ++i) failed |= tessiva_mesh_set_vertex_coordinates(mesh, i + 1, surface.points[i].data());
  for (int i = 0; i < triangles; ++i) {
    failed |= tessiva_mesh_set_triangle_vertices(mesh, i + 1, surface.triangles[i].data());
  }
  return failed == 0;
}

using Context = std::unique_ptr<tessiva_context_t, void (*)(tessiva_context_t*)>;

Context quiet_context() {
  Context context(tessiva_context_new(), tessiva_context_delete);
  tessiva_context_set_banner(context.get(), 0);
  tessiva_context_set_message_callback(context.get(), print_error, nullptr);
  return context;
}

bool set(tessiva_tfe_session_t* session, const char* name, const std::string& value) {
  return tessiva_tfe_session_set_param(session, name, value.c_str()) == TESSIVA_STATUS_OK;
}

// Computes and reads the result back.
Measurement run_compute(tessiva_tfe_session_t* session, const Surface& surface) {
  int status = TESSIVA_STATUS_ERROR;
  Measurement result{.seconds = seconds_of([&] { status = tessiva_tfe_session_compute_mesh(session); })};
  tessiva_mesh_t* mesh = nullptr;
  tessiva_tfe_session_get_mesh(session, &mesh);
  tessiva_mesh_get_tetrahedron_count(mesh, &result.tetrahedra);
  tessiva_mesh_get_prism_count(mesh, &result.prisms);
  tessiva_mesh_get_pyramid_count(mesh, &result.pyramids);
  // The mesh is checked against the surface after a successful compute only; the counts above are
  // read in either case.
  result.valid = status == TESSIVA_STATUS_OK && fills(mesh, surface);
  return result;
}

Measurement compute(const Surface& surface, Parallelism parallelism, Sizes sizes) {
  const Context context = quiet_context();
  tessiva_tfe_session_t* session = tessiva_tfe_session_new(context.get());
  tessiva_mesh_t* input = tessiva_mesh_new_in_memory(context.get());
  if (!copy_into(input, surface) || tessiva_tfe_session_set_input_mesh(session, input) != TESSIVA_STATUS_OK) return {};
  if ((sizes == Sizes::UnitGradation && !set(session, "gradation", "1")) ||
      !set(session, "number_of_subdomains", std::to_string(parallelism.subdomains)) ||
      !set(session, "max_number_of_threads", std::to_string(parallelism.threads))) {
    return {};
  }
  return run_compute(session, surface);
}

Measurement compute_layered(const Surface& surface, const LayerRequest* request) {
  const Context context = quiet_context();
  tessiva_tfe_session_t* session = tessiva_tfe_session_new(context.get());
  tessiva_mesh_t* input = tessiva_mesh_new_in_memory(context.get());
  // Declared after the context, so it is deleted before the context it was created from.
  const std::unique_ptr<tessiva_tfe_size_specification_t, void (*)(tessiva_tfe_size_specification_t*)> sizes(
      tessiva_tfe_size_specification_new(context.get()), tessiva_tfe_size_specification_delete);
  if (!copy_into(input, surface) || tessiva_tfe_session_set_input_mesh(session, input) != TESSIVA_STATUS_OK ||
      !set(session, "metric", "anisotropic")) {
    return {};
  }
  if (request != nullptr) {
    // Reads the surface back from the input mesh, so it has to follow copy_into.
    add_uniform_layers(input, *request, sizes.get());
    if (tessiva_tfe_session_set_size_specification(session, sizes.get()) != TESSIVA_STATUS_OK) return {};
  }
  return run_compute(session, surface);
}

Measurement sort_integers() {
  constexpr int kCount = 10'000'000;
  std::vector<std::uint64_t> values(kCount);
  // A generator with its default seed gives the same integers on each run and machine. They are
  // made before the clock starts, so that the sort alone is timed.
  std::generate(values.begin(), values.end(), std::mt19937_64{});
  const double seconds = seconds_of([&] { std::sort(values.begin(), values.end()); });
  return {.valid = std::is_sorted(values.begin(), values.end()), .seconds = seconds};
}

}  // namespace

Measurement measure_compute(const Surface& surface, Parallelism parallelism, Sizes sizes) {
  return in_own_process([&] { return compute(surface, parallelism, sizes); });
}

Measurement measure_layered(const Surface& surface, const LayerRequest* request, int limit_seconds) {
  return in_own_process([&] { return compute_layered(surface, request); }, limit_seconds);
}

Measurement measure_yardstick() { return in_own_process(sort_integers); }
