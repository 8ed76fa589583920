// Fills a closed surface with a volume mesh that has boundary layers on every tag, grown into the solid, as a host
// would ask for them: a uniform law of a few layers at a share of the model's size. Run it by hand on real surfaces.
#include <tessiva/tessiva.h>
#include <tessiva_tfe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../examples/obj_reader.h"
#include "../examples/vtk_writer.h"
#include "layer_request.h"

namespace {

constexpr const char* kUsage =
    "usage: mesh_layers INPUT.obj [OUTPUT.vtk] [layers=3] [share=0.01] [name=value ...]\n"
    "  Grows `layers` uniform layers of a height of `share` times the diagonal of the bounding box on every tag, with\n"
    "  metric=anisotropic, on the side of the triangles that the sign of the enclosed volume gives as the inside; a\n"
    "  surface whose triangles do not all turn the same way gets some of its layers outside. Other name=value pairs\n"
    "  are the mesher's parameters. Warnings are printed with their numbers; the last line is a summary.\n";

struct Arguments {
  std::string input;
  std::string output;
  int layers = 3;
  double share = 0.01;
  std::vector<std::string> parameters;
};

Arguments read_arguments(int argc, char** argv) {
  // The usage text travels as an exception: main prints it and returns 2, as for any other bad
  // argument.
  if (argc < 2 || argv[1][0] == '-') throw std::runtime_error(kUsage);
  Arguments arguments{.input = argv[1]};
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    // These two names are taken out before the general test for "=", or they would be handed to
    // the mesher as parameters. For "layers=5", the text from position 7 on is "5"; text that is
    // no number makes std::stoi throw, which ends in main.
    if (word.starts_with("layers=")) {
      arguments.layers = std::stoi(word.substr(7));
    } else if (word.starts_with("share=")) {
      arguments.share = std::stod(word.substr(6));
    } else if (word.find('=') != std::string::npos) {
      arguments.parameters.push_back(word);
    } else if (i == 2) {
      // The output has to be the word right after the input. In "in.obj layers=2 out.vtk" the last
      // word is the third and is refused. A file name that contains "=" would be taken for a
      // parameter.
      arguments.output = word;
    } else {
      throw std::runtime_error("bad argument " + word + "\n" + kUsage);
    }
  }
  return arguments;
}

// Messages with this number are dropped by print_message.
constexpr int kProgress = 9'009'001;

int print_message(tessiva_message_t* message, void*) {
  int number = 0;
  const char* text = "";
  tessiva_message_get_number(message, &number);
  tessiva_message_get_description(message, &text);
  const bool ends_line = std::string_view(text).ends_with('\n');
  // Number 0 is passed on as it is, without a prefix or an added line break. Below zero is an
  // error, above zero a warning, and these get a line break unless the text brings its own.
  if (number == 0) {
    std::fputs(text, stderr);
  } else if (number != kProgress) {
    std::fprintf(stderr, "%s %d: %s%s", number < 0 ? "error" : "warning", number, text, ends_line ? "" : "\n");
  }
  return TESSIVA_STATUS_OK;
}

int run(const Arguments& arguments) {
  // Declared first, so that it is deleted last, after the size specification that is created from
  // it.
  const std::unique_ptr<tessiva_context_t, void (*)(tessiva_context_t*)> context(tessiva_context_new(),
                                                                                 tessiva_context_delete);
  tessiva_context_set_banner(context.get(), 0);
  tessiva_context_set_message_callback(context.get(), print_message, nullptr);
  tessiva_tfe_session_t* session = tessiva_tfe_session_new(context.get());
  tessiva_mesh_t* surface = tessiva_mesh_new_in_memory(context.get());
  if (session == nullptr || surface == nullptr) throw std::bad_alloc();
  // Set before the parameters of the command line, so a metric given there is set after this one.
  tessiva_tfe_session_set_param(session, "metric", "anisotropic");
  for (const std::string& parameter : arguments.parameters) {
    // Splits at the first "=", so "a=b=c" sets a to "b=c". There is one to find, since
    // read_arguments keeps no other words here.
    const std::size_t equals = parameter.find('=');
    if (tessiva_tfe_session_set_param(session, parameter.substr(0, equals).c_str(),
                                      parameter.substr(equals + 1).c_str()) != TESSIVA_STATUS_OK) {
      throw std::runtime_error("bad parameter " + parameter);
    }
  }
  // The surface has to be filled before add_uniform_layers, which reads its vertices and tags back
  // to work out the height and the side.
  read_obj(arguments.input, surface);
  tessiva_tfe_session_set_input_mesh(session, surface);

  const std::unique_ptr<tessiva_tfe_size_specification_t, void (*)(tessiva_tfe_size_specification_t*)> sizes(
      tessiva_tfe_size_specification_new(context.get()), tessiva_tfe_size_specification_delete);
  const LayerFacts facts =
      add_uniform_layers(surface, {.layers = arguments.layers, .share = arguments.share}, sizes.get());
  tessiva_tfe_session_set_size_specification(session, sizes.get());
  // Printed ahead of the compute, so that the height, in the units of the model, and the side are
  // reported whatever the compute returns.
  std::printf("tags=%zu height=%.6g side=%d\n", facts.tags, facts.height, facts.inner_side);

  // The clock covers the compute alone; reading the surface and writing the VTK file stay out of
  // the seconds.
  const auto start = std::chrono::steady_clock::now();
  const int status = tessiva_tfe_session_compute_mesh(session);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  tessiva_mesh_t* mesh = nullptr;
  tessiva_sizemap_t* sizemap = nullptr;
  tessiva_tfe_session_get_mesh(session, &mesh);
  tessiva_tfe_session_get_sizemap(session, &sizemap);
  // Only a negative status counts as a failure here and in the exit code, so a mesh that came with
  // a positive status is still written.
  if (status >= 0 && mesh != nullptr && !arguments.output.empty()) write_vtk(arguments.output, mesh, sizemap);
  // The counts stay 0 when there is no mesh, so the summary line has the same fields after a
  // failure.
  int vertices = 0, tetrahedra = 0, prisms = 0, hexahedra = 0, pyramids = 0;
  if (mesh != nullptr) {
    tessiva_mesh_get_vertex_count(mesh, &vertices);
    tessiva_mesh_get_tetrahedron_count(mesh, &tetrahedra);
    tessiva_mesh_get_prism_count(mesh, &prisms);
    tessiva_mesh_get_hexahedron_count(mesh, &hexahedra);
    tessiva_mesh_get_pyramid_count(mesh, &pyramids);
  }
  std::printf("status=%d vertices=%d tetrahedra=%d prisms=%d hexahedra=%d pyramids=%d seconds=%.3f\n", status, vertices,
              tetrahedra, prisms, hexahedra, pyramids, elapsed.count());
  // A failed compute gives EXIT_FAILURE, which differs from the 2 that main returns for bad
  // arguments and other exceptions.
  return status < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(read_arguments(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
