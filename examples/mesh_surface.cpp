// An example host: fills the surface in an OBJ file with a volume mesh and writes that as a VTK file.
#include <tessiva/tessiva.h>
#include <tessiva_tfe.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "obj_reader.h"
#include "vtk_writer.h"

namespace {

enum ExitCode { kSucceeded = 0, kComputeFailed = 1, kBadInput = 2 };

constexpr const char* kUsage = "usage: mesh_surface INPUT.obj [OUTPUT.vtk] [name=value ...]";

constexpr const char* kHelp = R"(usage: mesh_surface INPUT.obj [OUTPUT.vtk] [name=value ...]
       mesh_surface --help

Fills the closed surface of INPUT.obj with tetrahedra and, when OUTPUT.vtk is given, writes the volume mesh there
(legacy VTK: points, the tetrahedra and the boundary triangles, with a tag per cell and a size per point). The last
line printed is a summary: status, vertices, tetrahedra and seconds. Ctrl-C stops the run.

Input: the lines "v x y z" give vertices and "f" faces of three or four vertex numbers, counted from 1 ("i", "i/t",
"i//n" or "i/t/n"; negative numbers count back from the latest vertex). "g N" tags the faces that follow with N, "g"
alone with 0; a group with a name takes the next tag that no numbered group has, in order of appearance, and the
tags given are printed. Other lines are passed over.

Parameters: name=value, as documented in docs/parameters.md; messages are in docs/messages.md.

Exit codes: 0 meshed, 1 the compute failed or was stopped, 2 bad arguments or input, or the output cannot be written.
)";

struct Arguments {
  std::string input;
  std::string output;  // empty for none
  std::vector<std::string> parameters;
  bool help = false;
};

Arguments read_arguments(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    return {.help = true};
  }
  if (argc < 2 || argv[1][0] == '-') throw std::runtime_error(kUsage);
  Arguments arguments{.input = argv[1]};
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    const bool is_parameter = word.find('=') != std::string::npos && !word.ends_with(".vtk");
    if (is_parameter) {
      arguments.parameters.push_back(word);
    } else if (i == 2 && !word.starts_with('-')) {
      arguments.output = word;
    } else {
      throw std::runtime_error("bad argument " + word + "\n" + kUsage);
    }
  }
  return arguments;
}

// Called from the mesher's threads, several at a time: one call of fprintf keeps each message in one piece.
int print_message(tessiva_message_t* message, void*) {
  int number = 0;
  const char* text = "";
  tessiva_message_get_number(message, &number);
  tessiva_message_get_description(message, &text);
  if (number < 0) {
    std::fprintf(stderr, "error %d: %s%s", number, text, std::string_view(text).ends_with('\n') ? "" : "\n");
  } else {
    std::fprintf(stderr, "%s", text);
  }
  return TESSIVA_STATUS_OK;
}

std::atomic<bool> stop_requested{false};

int poll_stop_request(int* stop, void*) {
  *stop = stop_requested;
  return TESSIVA_STATUS_OK;
}

void set_parameter(tessiva_tfe_session_t* session, const std::string& parameter) {
  const std::size_t equals = parameter.find('=');
  const std::string name = parameter.substr(0, equals), value = parameter.substr(equals + 1);
  if (tessiva_tfe_session_set_param(session, name.c_str(), value.c_str()) != TESSIVA_STATUS_OK) {
    throw std::runtime_error("bad parameter " + parameter);
  }
}

struct Outcome {
  int status;
  double seconds;
};

Outcome compute(tessiva_tfe_session_t* session) {
  const auto previous_handler = std::signal(SIGINT, [](int) { stop_requested = true; });
  const auto start = std::chrono::steady_clock::now();
  const int status = tessiva_tfe_session_compute_mesh(session);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::signal(SIGINT, previous_handler);
  return {status, elapsed.count()};
}

void print_summary(const Outcome& outcome, const tessiva_mesh_t* mesh) {
  int vertices = 0, tetrahedra = 0;
  tessiva_mesh_get_vertex_count(mesh, &vertices);
  tessiva_mesh_get_tetrahedron_count(mesh, &tetrahedra);
  std::printf("status=%d vertices=%d tetrahedra=%d seconds=%.3f\n", outcome.status, vertices, tetrahedra,
              outcome.seconds);
}

ExitCode run(const Arguments& arguments) {
  // Deleting the context deletes the session and the input mesh with it.
  const std::unique_ptr<tessiva_context_t, void (*)(tessiva_context_t*)> context(tessiva_context_new(),
                                                                                 tessiva_context_delete);
  tessiva_context_set_banner(context.get(), 0);
  tessiva_context_set_message_callback(context.get(), print_message, nullptr);
  tessiva_context_set_interrupt_callback(context.get(), poll_stop_request, nullptr);
  tessiva_tfe_session_t* session = tessiva_tfe_session_new(context.get());
  tessiva_mesh_t* surface = tessiva_mesh_new_in_memory(context.get());
  if (session == nullptr || surface == nullptr) throw std::bad_alloc();

  for (const std::string& parameter : arguments.parameters) set_parameter(session, parameter);
  for (const NamedGroup& group : read_obj(arguments.input, surface)) {
    std::printf("tag %d: group %s\n", group.tag, group.name.c_str());
  }
  tessiva_tfe_session_set_input_mesh(session, surface);

  const Outcome outcome = compute(session);
  tessiva_mesh_t* mesh = nullptr;
  tessiva_sizemap_t* sizemap = nullptr;
  tessiva_tfe_session_get_mesh(session, &mesh);
  tessiva_tfe_session_get_sizemap(session, &sizemap);
  if (outcome.status >= 0 && !arguments.output.empty()) {
    if (mesh == nullptr) throw std::runtime_error("with merge_subdomains off there is no mesh to write");
    write_vtk(arguments.output, mesh, sizemap);
    std::printf("wrote %s\n", arguments.output.c_str());
  }
  print_summary(outcome, mesh);
  return outcome.status < 0 ? kComputeFailed : kSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Arguments arguments = read_arguments(argc, argv);
    if (arguments.help) {
      std::fputs(kHelp, stdout);
      return kSucceeded;
    }
    return run(arguments);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kBadInput;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "not enough memory\n");
    return kComputeFailed;
  }
}
