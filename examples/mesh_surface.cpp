// An example host: fills the surface in an OBJ file with a volume mesh and writes that as a VTK file.
#include <tessiva/tessiva.h>
#include <tessiva_tfe.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "constraint_arguments.h"
#include "mesh_measures.h"
#include "obj_reader.h"
#include "vtk_writer.h"

namespace {

// main turns these into the process's exit status. kBadInput covers every std::runtime_error, so a
// bad argument, an unreadable OBJ line and an output that cannot be written all end with 2, while
// running out of memory ends with 1.
enum ExitCode { kSucceeded = 0, kComputeFailed = 1, kBadInput = 2 };

constexpr const char* kUsage =
    "usage: mesh_surface INPUT.obj [OUTPUT.vtk] [name=value ...] [--layers SPEC ...] [--domain SPEC ...]";

constexpr const char* kHelp =
    R"(usage: mesh_surface INPUT.obj [OUTPUT.vtk] [name=value ...] [--layers SPEC ...] [--domain SPEC ...]
       mesh_surface --help

Fills the closed surface of INPUT.obj with a volume mesh and, when OUTPUT.vtk is given, writes it there as legacy
VTK: the points, the volume cells (tetrahedra, and the pyramids, prisms and hexahedra of boundary layers and cores),
then the boundary triangles and quadrangles, with a tag per cell and a size per point. Any VTK viewer opens it; colour
by the cell data "tag", and cut or clip the volume to see inside. The last line printed is a summary: status,
vertices, the cells of each kind and seconds. Ctrl-C stops the run.

Input: the lines "v x y z" give vertices and "f" faces of three or four vertex numbers, counted from 1 ("i", "i/t",
"i//n" or "i/t/n"; negative numbers count back from the latest vertex). "g N" tags the faces that follow with N, "g"
alone with 0; a group with a name takes the next tag that no numbered group has, in order of appearance, and the
tags given are printed. Other lines are passed over.

Parameters: name=value, as documented in docs/parameters.md; messages are in docs/messages.md. The mesher reports
as much as verbose asks; the notice that a run is kept to one sub-domain shows from verbose=5 on. After a wrap from
the outside (wrap_outside_component=yes), a note says when the tetrahedra fill less than 5 % of the input's bounding
box, as when holes wider than wrap_hole_size let the outside in.

Constraints: each --layers or --domain takes one argument, a kind and then fields after colons.
  --layers LAW:height=H:count=N[:FIELD ...]   boundary layers; metric=anisotropic is set unless given otherwise
      LAW       uniform (N layers of height H), arithmetic (heights H, H+D, H+2D ... with increment=D) or
                geometric (heights H, HR, HR^2 ... with ratio=R); count=N is the number of layers
      segment=S, second_increment=D2 or second_ratio=R2: from layer S+1 on, grow by D2 or R2 instead
      relative  heights are fractions of the longest edge of each boundary triangle, not lengths
      tags=T[,T ...]   on the faces with these tags; T/SIDE gives one tag a side of its own
      side=SIDE        in, out (of the volume that the surface encloses), +1 (the side that the normals point to)
                       or -1; on both sides of the faces when no side is given
      domain=N         instead of tags, on the boundary of the domain of the Nth --domain
  --domain KIND:tags=T/SIDE[,T/SIDE ...][:keep][:wrap]   a domain bounded by the given sides of the faces
      KIND      explicit, implicit or artificial; side=SIDE gives the side of the tags that have none
      keep      the domain stays under discard_unrelevant_domains=yes
      wrap      with resilient_insertion=yes the domain is closed by a wrap of its own (not for artificial)
  A tag that no face carries is noted, and the run goes on.
  For example, five layers on tag 3 into the solid, 0.05 high at the wall, each 1.2 times the one below:
      mesh_surface part.obj part.vtk --layers geometric:height=0.05:ratio=1.2:count=5:tags=3:side=in

Exit codes: 0 meshed, 1 the compute failed or was stopped, 2 bad arguments or input, or the output cannot be written.
)";

// The command line, sorted but not yet checked against the surface. The vectors keep the order of
// the words, which matters twice: a later parameter overrides an earlier one of the same name, and
// --layers domain=N counts the --domain options in this order.
struct Arguments {
  std::string input;
  std::string output;  // empty for none
  std::vector<std::string> parameters;
  std::vector<LayerArgument> layers;
  std::vector<DomainArgument> domains;
  bool help = false;
};

// The input must come first and the output, if any, second; the other words may stand in any
// order. Throws std::runtime_error for anything else, with the usage text where the form of the
// command is wrong.
Arguments read_arguments(int argc, char** argv) {
  // Help is recognised only as the sole argument. With more words, the check below rejects the
  // leading dash.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    return {.help = true};
  }
  if (argc < 2 || argv[1][0] == '-') throw std::runtime_error(kUsage);
  Arguments arguments{.input = argv[1]};
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--layers" || word == "--domain") {
      // Tested before the index moves on, so that argv[++i] below never reads past the last
      // argument.
      if (i + 1 == argc) throw std::runtime_error(word + " needs an argument\n" + kUsage);
      try {
        if (word == "--layers") {
          arguments.layers.push_back(parse_layer_argument(argv[++i]));
        } else {
          arguments.domains.push_back(parse_domain_argument(argv[++i]));
        }
      } catch (const std::runtime_error& error) {
        // The index was advanced before the parser ran, so argv[i] is the specification itself and
        // the message names both the option and its text.
        throw std::runtime_error(word + " " + argv[i] + ": " + error.what());
      }
      continue;
    }
    // A word with '=' is still a file name when it ends in .vtk: "run=3.vtk" in second place is
    // the output, not a parameter called run.
    const bool is_parameter = word.find('=') != std::string::npos && !word.ends_with(".vtk");
    if (is_parameter) {
      arguments.parameters.push_back(word);
    } else if (i == 2 && !word.starts_with('-')) {
      arguments.output = word;
    } else {
      throw std::runtime_error("bad argument " + word + "\n" + kUsage);
    }
  }
  // Checked after the loop because a --layers may stand before the --domain that it names. Zero
  // means that no domain was given; with two --domain options, 1 and 2 pass and 3 is refused.
  for (const LayerArgument& layers : arguments.layers) {
    if (layers.domain < 0 || layers.domain > static_cast<int>(arguments.domains.size())) {
      throw std::runtime_error("--layers domain=" + std::to_string(layers.domain) + ": only " +
                               std::to_string(arguments.domains.size()) + " --domain given");
    }
  }
  return arguments;
}

// The mesher says, whatever the verbosity, that a run is kept to one sub-domain. That is the normal course for many
// features, so the command shows it only to those who ask for the stages of a run.
constexpr std::string_view kOneSubdomainNotice = "Forcing the number of parallel subdomains to 1.";
constexpr int kStagesVerbosity = 5;
// A message with this number is printed as it comes, without the "warning" prefix that other
// positive numbers get.
constexpr int kProgress = 9'009'001;

// Shared by all the threads that report messages. It is set before the callback is registered and
// only read afterwards, so it needs no lock.
struct MessageFilter {
  bool show_notices = false;
};

// Called from the mesher's threads, several at a time: one call of fprintf keeps each message in one piece.
int print_message(tessiva_message_t* message, void* data) {
  const auto& filter = *static_cast<const MessageFilter*>(data);
  int number = 0;
  const char* text = "";
  tessiva_message_get_number(message, &number);
  tessiva_message_get_description(message, &text);
  // Errors and warnings get a line end only when the text lacks one, which avoids blank lines
  // between them.
  const char* end = std::string_view(text).ends_with('\n') ? "" : "\n";
  // The sign sorts the messages: negative numbers are errors, positive ones other than kProgress
  // are warnings, and zero is plain information. Only plain information can be held back, and only
  // when it contains the sub-domain notice and the filter does not show notices.
  if (number < 0) {
    std::fprintf(stderr, "error %d: %s%s", number, text, end);
  } else if (number > 0 && number != kProgress) {
    std::fprintf(stderr, "warning %d: %s%s", number, text, end);
  } else if (number == kProgress || filter.show_notices ||
             std::string_view(text).find(kOneSubdomainNotice) == std::string_view::npos) {
    std::fprintf(stderr, "%s", text);
  }
  return TESSIVA_STATUS_OK;
}

// The last value given to a parameter, or `otherwise`.
std::string parameter_value(const std::vector<std::string>& parameters, const std::string& name,
                            const std::string& otherwise) {
  // The loop runs to the end instead of stopping at the first match, so "verbose=3" followed by
  // "verbose=5" gives "5". The '=' in the prefix keeps a longer name that begins with the same
  // letters from matching.
  std::string value = otherwise;
  for (const std::string& parameter : parameters) {
    if (parameter.starts_with(name + "=")) value = parameter.substr(name.size() + 1);
  }
  return value;
}

// The verbosity that the parameters ask for, or the mesher's default.
int verbosity(const std::vector<std::string>& parameters) {
  // Text that is not a number counts as 0 here, which merely keeps the notice hidden; the session
  // receives the text unchanged through set_parameter.
  return std::atoi(parameter_value(parameters, "verbose", "3").c_str());
}

// Global because a signal handler receives no user pointer, and atomic because the handler writes
// it while the mesher's threads may read it. It is never cleared, which suits a process that
// computes one mesh.
std::atomic<bool> stop_requested{false};

int poll_stop_request(int* stop, void*) {
  *stop = stop_requested;
  return TESSIVA_STATUS_OK;
}

// Splits at the first '=', so a value may contain more of them: "a=b=c" sets a to "b=c". The word
// must contain one, which read_arguments ensures for the words of the command line.
void set_parameter(tessiva_tfe_session_t* session, const std::string& parameter) {
  const std::size_t equals = parameter.find('=');
  const std::string name = parameter.substr(0, equals), value = parameter.substr(equals + 1);
  if (tessiva_tfe_session_set_param(session, name.c_str(), value.c_str()) != TESSIVA_STATUS_OK) {
    throw std::runtime_error("bad parameter " + parameter);
  }
}

// A negative status means that the compute failed or was stopped; run treats zero and positive
// values as a usable result.
struct Outcome {
  int status;
  double seconds;
};

Outcome compute(tessiva_tfe_session_t* session) {
  // The handler only sets the flag, since little else is allowed inside a signal handler; the
  // mesher sees it when it next calls poll_stop_request. The earlier handler comes back after the
  // compute, so that Ctrl-C while the file is being written acts as it did before.
  const auto previous_handler = std::signal(SIGINT, [](int) { stop_requested = true; });
  // A steady clock, so that a change of the system time during a long run does not distort the
  // seconds.
  const auto start = std::chrono::steady_clock::now();
  const int status = tessiva_tfe_session_compute_mesh(session);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::signal(SIGINT, previous_handler);
  return {status, elapsed.count()};
}

// Runs for failed computes too, so that the status is always reported. The counts start at 0,
// which is what the line shows for any count that a getter does not fill in.
void print_summary(const Outcome& outcome, const tessiva_mesh_t* mesh) {
  int vertices = 0, tetrahedra = 0, pyramids = 0, prisms = 0, hexahedra = 0;
  tessiva_mesh_get_vertex_count(mesh, &vertices);
  tessiva_mesh_get_tetrahedron_count(mesh, &tetrahedra);
  tessiva_mesh_get_pyramid_count(mesh, &pyramids);
  tessiva_mesh_get_prism_count(mesh, &prisms);
  tessiva_mesh_get_hexahedron_count(mesh, &hexahedra);
  std::printf("status=%d vertices=%d tetrahedra=%d pyramids=%d prisms=%d hexahedra=%d seconds=%.3f\n", outcome.status,
              vertices, tetrahedra, pyramids, prisms, hexahedra, outcome.seconds);
}

// A wrap from the outside keeps what the outside does not reach. Holes in the input wider than wrap_hole_size let the
// outside in, and what is kept can then be a small part of the model: say so when the tetrahedra fill less than this
// share of the input's bounding box.
constexpr double kThinWrapShare = 0.05;

void note_thin_wrap(const Arguments& arguments, const tessiva_mesh_t* surface, const tessiva_mesh_t* mesh) {
  const std::string wrapped = parameter_value(arguments.parameters, "wrap_outside_component", "no");
  // Only these exact spellings count as switched on; any other value suppresses the note.
  if (wrapped != "yes" && wrapped != "1" && wrapped != "true") return;
  const double box = bounding_box_volume(surface), kept = tetrahedra_volume(mesh);
  // Written as a negation so that a NaN volume also returns here, along with a flat or empty box,
  // which would make the percentage below divide by zero. For a box of 2 the limit is 0.1: a kept
  // volume of 0.08 is noted as 4 %, one of 0.5 is not.
  if (!(box > 0) || kept >= kThinWrapShare * box) return;
  std::fprintf(stderr,
               "note: the wrap kept a volume of %.3g, %.2g %% of the input's bounding box (%.3g). Where the input has "
               "holes wider than wrap_hole_size (by default about a thousandth of the box's diagonal), the outside "
               "came in through them; a wrap_hole_size a little wider than the holes closes them.\n",
               kept, 100 * kept / box, box);
}

// The mesher refuses a layer constraint that meets no face, so those on a tag that no face carries are left out, and
// a domain on such a tag bounds nothing there: say so, since the run itself goes on.
void note_missing_tags(const Arguments& arguments, const std::set<int>& tags) {
  // Goes by mention, not by distinct tag: a tag missing from the surface and named in two options
  // is noted twice, each time with its option.
  const auto note = [&](const char* option, const std::vector<TaggedSide>& faces) {
    for (const TaggedSide& face : faces) {
      if (!tags.contains(face.tag)) std::fprintf(stderr, "note: %s: no face has tag %d\n", option, face.tag);
    }
  };
  for (const LayerArgument& layers : arguments.layers) note("--layers", layers.faces);
  for (const DomainArgument& domain : arguments.domains) note("--domain", domain.faces);
}

// Owns what the session only borrows. A pointer stays null when the command line has no constraint
// of its kind, and run then sets nothing on the session. The deleters are function pointers, so
// they have to be supplied even for the null state.
struct Specifications {
  std::unique_ptr<tessiva_tfe_size_specification_t, void (*)(tessiva_tfe_size_specification_t*)> sizes{
      nullptr, tessiva_tfe_size_specification_delete};
  std::unique_ptr<tessiva_tfe_domain_specification_t, void (*)(tessiva_tfe_domain_specification_t*)> domains{
      nullptr, tessiva_tfe_domain_specification_delete};
};

// The constraints of the command line, with "in" and "out" read against the orientation of the surface.
Specifications make_specifications(tessiva_context_t* context, const Arguments& arguments,
                                   const tessiva_mesh_t* surface) {
  Specifications made;
  // Without constraints there is no need to collect the tags or work out the orientation of the
  // surface.
  if (arguments.layers.empty() && arguments.domains.empty()) return made;
  const std::set<int> tags = face_tags(surface);
  note_missing_tags(arguments, tags);
  const int outward = outward_side(surface);
  if (!arguments.layers.empty()) {
    made.sizes.reset(tessiva_tfe_size_specification_new(context));
    if (!made.sizes) throw std::bad_alloc();
    // Copied on purpose: the faces are filtered in the next step, and the arguments must stay as
    // they were given.
    for (LayerArgument layers : arguments.layers) {
      std::erase_if(layers.faces, [&](const TaggedSide& face) { return !tags.contains(face.tag); });
      // With tag 3 on the surface and tag 9 missing, tags=3,9 becomes a constraint on 3 alone and
      // tags=9 is dropped. Layers on a domain have no tags of their own, so an empty list must not
      // drop them.
      if (layers.domain != 0 || !layers.faces.empty()) add_layer_constraint(made.sizes.get(), layers, outward);
    }
  }
  if (!arguments.domains.empty()) {
    made.domains.reset(tessiva_tfe_domain_specification_new(context));
    if (!made.domains) throw std::bad_alloc();
    // Domains are added unfiltered and in the order given, so the numbers used by --layers
    // domain=N do not shift when a tag is missing.
    for (const DomainArgument& domain : arguments.domains) add_domain_constraint(made.domains.get(), domain, outward);
  }
  return made;
}

// Sets up the session, reads the surface, adds the constraints, computes, then writes and reports.
// A failed compute is returned as an exit code; other failures leave as exceptions for main to
// translate.
ExitCode run(const Arguments& arguments) {
  // Deleting the context deletes the input mesh with it. The session borrows the specifications, so it goes first.
  const std::unique_ptr<tessiva_context_t, void (*)(tessiva_context_t*)> context(tessiva_context_new(),
                                                                                 tessiva_context_delete);
  tessiva_context_set_banner(context.get(), 0);
  MessageFilter filter{.show_notices = verbosity(arguments.parameters) >= kStagesVerbosity};
  tessiva_context_set_message_callback(context.get(), print_message, &filter);
  tessiva_context_set_interrupt_callback(context.get(), poll_stop_request, nullptr);
  // Declared empty ahead of the session so that it is destroyed after it, and filled further down
  // because the constraints depend on the tags of the surface, which has yet to be read.
  Specifications specifications;
  const std::unique_ptr<tessiva_tfe_session_t, void (*)(tessiva_tfe_session_t*)> owned_session(
      tessiva_tfe_session_new(context.get()), tessiva_tfe_session_delete);
  tessiva_tfe_session_t* session = owned_session.get();
  tessiva_mesh_t* surface = tessiva_mesh_new_in_memory(context.get());
  if (session == nullptr || surface == nullptr) throw std::bad_alloc();

  // Layers need the anisotropic metric; a metric given among the parameters still wins.
  if (!arguments.layers.empty()) set_parameter(session, "metric=anisotropic");
  for (const std::string& parameter : arguments.parameters) set_parameter(session, parameter);
  // This call fills the surface, so it must precede set_input_mesh and make_specifications. The
  // tags chosen for named groups are printed because --layers and --domain refer to faces by
  // number only.
  for (const NamedGroup& group : read_obj(arguments.input, surface)) {
    std::printf("tag %d: group %s\n", group.tag, group.name.c_str());
  }
  tessiva_tfe_session_set_input_mesh(session, surface);

  specifications = make_specifications(context.get(), arguments, surface);
  if (specifications.sizes) tessiva_tfe_session_set_size_specification(session, specifications.sizes.get());
  if (specifications.domains) tessiva_tfe_session_set_domain_specification(session, specifications.domains.get());

  const Outcome outcome = compute(session);
  // Null until the session supplies them, which lets the checks below tell whether there is a mesh
  // at all.
  tessiva_mesh_t* mesh = nullptr;
  tessiva_sizemap_t* sizemap = nullptr;
  tessiva_tfe_session_get_mesh(session, &mesh);
  tessiva_tfe_session_get_sizemap(session, &sizemap);
  // A failed or stopped run writes no file. A missing mesh is an error only when an output was
  // asked for; otherwise the run goes on to the summary.
  if (outcome.status >= 0 && !arguments.output.empty()) {
    if (mesh == nullptr) throw std::runtime_error("with merge_subdomains off there is no mesh to write");
    write_vtk(arguments.output, mesh, sizemap);
    std::printf("wrote %s\n", arguments.output.c_str());
  }
  if (outcome.status >= 0 && mesh != nullptr) note_thin_wrap(arguments, surface, mesh);
  print_summary(outcome, mesh);
  return outcome.status < 0 ? kComputeFailed : kSucceeded;
}

}  // namespace

// The single place where exceptions become messages and exit codes. std::bad_alloc needs its own
// handler because it does not derive from std::runtime_error.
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
