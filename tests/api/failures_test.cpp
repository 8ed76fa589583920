// Runs that end early: each must tell the host why, leave nothing behind and leave the session usable.
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <thread>

#include "api/host.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

// The refusal tests compare this with the last number in the inbox, so the specific reason has to
// be reported before this message, not after it.
constexpr int kAnErrorOccurred = -9'000'001;

// Each call spoils a fresh sphere, so one case cannot affect another.
HostMesh spoilt(const std::function<void(HostMesh&)>& spoil) {
  HostMesh surface = sphere(2);
  spoil(surface);
  return surface;
}

TEST(Failures, BadInputIsRefusedAndTheSessionThenMeshesAGoodSurface) {
  const char* const open = "No enclosed volume: the input surface may be open\n";
  const char* const bogus = "Input mesh contains bogus data\n";
  // The messages count triangles from 1: spoiling triangles[6] must be reported as "triangle 7".
  // An empty optional differs from an empty HostMesh: with the first, no input is set at all.
  const struct {
    std::optional<HostMesh> input;
    const char* text;
  } cases[] = {
      {spoilt([](HostMesh& m) { m.triangles.pop_back(); }), open},
      {spoilt([](HostMesh& m) { m.triangles.clear(); }), open},
      {spoilt([](HostMesh& m) { m.triangles[6].vertices[1] = 43; }), "triangle 7"},
      {spoilt([](HostMesh& m) { m.points[3].y = std::nan(""); }), bogus},
      {spoilt([](HostMesh& m) { m.points[3].z = -kInfinity; }), bogus},
      {scaled(sphere(2), 0), bogus},
      {HostMesh{}, bogus},
      {std::nullopt, "An error occurred\n"},
      {spoilt([](HostMesh& m) { m.points[4] = m.points[30]; }), "Cannot insert required vertex"},
      {joined(sphere(2), scaled(sphere(2), 1, {0.9, 0.1, 0.2})), "are intersecting"},
  };
  const HostMesh good = sphere(2);
  for (const auto& c : cases) {
    // The pointer difference gives the index of the case. It works only while c is a reference
    // into the array, not a copy.
    SCOPED_TRACE(&c - cases);
    // Counted outside the block that holds the host, so the comparison after the block covers the
    // refused run, the good run and the teardown of the host together.
    const auto live = live_allocations();
    {
      Host host;
      if (c.input) host.set_input(*c.input);
      EXPECT_EQ(host.compute(), -1);
      EXPECT_TRUE(host.inbox.said(c.text)) << host.errors();
      EXPECT_EQ(host.inbox.numbers().back(), kAnErrorOccurred);
      EXPECT_EQ(host.mesh(), nullptr);

      // The same session goes on with a new input. The status expected here is 1, whereas the
      // successful runs in the other tests expect 0.
      host.set_input(good);
      EXPECT_EQ(host.compute(), 1);
      EXPECT_TRUE(fills(host.result(), good));
    }
    EXPECT_EQ(live_allocations(), live);
  }
}

// The surface without the triangles on its lowest plane.
HostMesh without_bottom(HostMesh surface) {
  // The plane is taken to be exactly z == 0, so the surface passed in must rest there. A triangle
  // goes only if all its corners lie on the plane; side walls that merely touch it stay. The
  // points are kept, which leaves the vertex numbers of the other triangles valid.
  std::erase_if(surface.triangles, [&](const Element<3>& triangle) {
    return std::ranges::all_of(triangle.vertices, [&](int v) { return surface.point(v).z == 0; });
  });
  return surface;
}

// A feature asked for in a way that cannot work is refused with its reason and what to set, before "An error occurred".
TEST(Failures, ARefusedFeatureSaysWhatToSet) {
  constexpr int kInside = -1;  // the side of the outward sphere that faces into it
  using Layers = std::function<void(tessiva_tfe_size_specification_t*)>;
  // The returned function captures tag and side by value, because it is called long after layer_at
  // has returned.
  const auto layer_at = [](int tag, int side) -> Layers {
    return [=](tessiva_tfe_size_specification_t* sizes) {
      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.05, 2, 0, tag,
                                                                                            side);
    };
  };
  const Settings anisotropic{{"metric", "anisotropic"}};
  const struct {
    const char* name;
    Settings settings;
    Layers layers;
    bool computes;  // before the update that is refused, or as the call that is
    bool updates;
    const char* text;
  } cases[] = {
      {"an update before any compute", {}, {}, false, true, "No run to update: compute first with adaptation"},
      {"an update of a run not kept", {}, {}, true, true, "No run to update: compute first with adaptation"},
      {"morphing without a specification",
       {{"morph", "yes"}},
       {},
       true,
       false,
       "Morphing is on without a morphing specification"},
      {"layers on a tag that no triangle has", anisotropic, layer_at(9, kInside), true, false,
       "Boundary layer constraint 1: no triangle of the input has tag 9\n"},
      {"a part thinner everywhere than the tolerance",
       {{"idealisation", "yes"}, {"idealisation_tolerance", "5"}},
       {},
       true,
       false,
       "or thinner everywhere than idealisation_tolerance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(sphere(2), c.settings);
    tessiva_tfe_size_specification_t* sizes = tessiva_tfe_size_specification_new(host.context);
    // An empty Layers tests false, so the session is given the specification only in the case that
    // adds layers to it.
    if (c.layers) {
      c.layers(sizes);
      tessiva_tfe_session_set_size_specification(host.session, sizes);
    }
    if (c.computes) {
      // With updates also set, the compute must succeed, so that the refusal comes from the
      // update. Without it, the compute is itself the refused call and returns -1.
      EXPECT_EQ(host.compute(), c.updates ? 0 : -1) << host.errors();
    }
    if (c.updates) {
      EXPECT_EQ(tessiva_tfe_session_update_mesh(host.session), -1);
    }
    EXPECT_TRUE(host.inbox.said(c.text)) << host.errors();
    EXPECT_EQ(host.inbox.numbers().back(), kAnErrorOccurred);
    // Deleted after the last call on the session, but before the host, whose context it was made
    // from, goes out of scope.
    tessiva_tfe_size_specification_delete(sizes);
  }
}

// A model open away from the symmetry side is no half model, but it may be a sheet in the box: it is meshed as one.
TEST(Failures, AModelOpenAwayFromTheSymmetrySideIsMeshedAsASheet) {
  // The opening is at z == 0, while the symmetry side is z_max.
  Host host(without_bottom(box(1)), {{"create_cfd_box", "1"}, {"create_cfd_box_symmetry", "z_max"}});
  EXPECT_EQ(host.compute(), 0) << host.errors();
  EXPECT_NE(host.mesh(), nullptr);
}

TEST(Failures, AnInterruptEndsAThreadedRunSilentlyAndIsNotRemembered) {
  // Captures nothing, so that it converts to a plain function pointer; the flag reaches it through
  // the data pointer instead.
  const auto answer = [](int* stop, void* wanted) {
    *stop = *static_cast<std::atomic<int>*>(wanted);
    return 0;
  };
  const HostMesh surface = sphere(3);
  for (const char* parts : {"1", "4"}) {
    Host host(surface, {{"number_of_subdomains", parts}});
    // Atomic, so that the callback may read it from another thread than the one that sets it.
    std::atomic<int> stop = 1;
    tessiva_tfe_session_set_interrupt_callback(host.session, answer, &stop);

    // Counted with the host already built and still alive at the comparison, so an interrupted run
    // has to free its memory itself and cannot leave that to the session's end.
    const auto live = live_allocations();
    EXPECT_EQ(host.compute(), TESSIVA_STATUS_INTERRUPTED);
    EXPECT_EQ(live_allocations(), live);
    EXPECT_EQ(host.errors(), "");

    // The callback stays registered and now answers 0. The same session must then finish, which
    // shows that the earlier stop was not kept.
    stop = 0;
    EXPECT_EQ(host.compute(), 0);
  }
}

TEST(Failures, AnInterruptEndsAThreadedRunThatWouldTakeFarTooLong) {
  // The post-increment answers with the old count: 0 at the first poll, 1 at the second, and
  // non-zero from then on.
  const auto stop_at_second_poll = [](int* stop, void* polls) {
    *stop = (*static_cast<int*>(polls))++;
    return 0;
  };
  // The fine max_size keeps the run going past the second poll; a run that finished earlier would
  // not return the interrupted status.
  Host host(sphere(6), {{"number_of_subdomains", "2"}, {"max_size", "0.01"}});
  int polls = 0;
  tessiva_tfe_session_set_interrupt_callback(host.session, stop_at_second_poll, &polls);

  const auto live = live_allocations();
  EXPECT_EQ(host.compute(), TESSIVA_STATUS_INTERRUPTED);
  EXPECT_EQ(live_allocations(), live);
}

// The monitor asks the host once a second: a stop asked for after the last progress report, well within that second,
// must end the run all the same.
TEST(Failures, AStopAskedForAsARunEndsIsNotMissed) {
  const auto stop_once_finishing = [](int* stop, void* data) {
    constexpr int kProgress = 9'009'001;
    constexpr double kLeavesFinished = 95;
    Inbox& inbox = *static_cast<Inbox*>(data);
    // The run may add messages while the callback reads them, so the search holds the inbox's
    // mutex.
    const std::scoped_lock lock(inbox.mutex);
    *stop = std::ranges::any_of(inbox.messages, [](const HostMessage& message) {
      // The number is tested first, so reals.at(0), which throws on an empty list, is reached only
      // for progress messages. A report of 94 does not ask for a stop; one of 95 does.
      return message.number == kProgress && message.reals.at(0) >= kLeavesFinished;
    });
    return 0;
  };
  for (const char* keep : {"no", "yes"}) {
    Host host(sphere(3), {{"number_of_subdomains", "1"}, {"extract_polybody", keep}});
    tessiva_tfe_session_set_interrupt_callback(host.session, stop_once_finishing, &host.inbox);
    EXPECT_EQ(host.compute(), TESSIVA_STATUS_INTERRUPTED) << keep;
    EXPECT_EQ(host.mesh(), nullptr);
    EXPECT_EQ(host.errors(), "");
  }
}

// Runs once undisturbed to count the allocations, then repeats the run with a failure at
// allocation 1, 1 + stride, 1 + 2 * stride and so on; a stride of 29 gives 1, 30, 59. It returns
// void because the ASSERT macros need that.
void fail_allocations(const char* parts, int stride) {
  const HostMesh surface = joined(sphere(2), scaled(twisted(3), 0.3, {0, 0, 2}));
  const Settings settings{{"number_of_subdomains", parts}, {"discard_subdomains", "no"}};
  Host whole(surface, settings);
  // Read after the host is built, so that the count covers compute alone, the same span in which a
  // failure is armed below.
  const auto calls_before = allocation_calls();
  ASSERT_EQ(whole.compute(), 0) << whole.errors();
  const auto calls = allocation_calls() - calls_before;

  for (std::int64_t n = 1; n <= calls; n += stride) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Host host(surface, settings);
    const auto live = live_allocations();
    // The lambda limits the failing allocator to the compute call: it is gone before the checks,
    // which may allocate themselves.
    const int status = [&] {
      const FailingAllocation failing(n);
      return host.compute();
    }();
    // A run may succeed despite the failure, but then its mesh must be whole. Otherwise only the
    // out-of-memory status is accepted, with the live count back at its value before the run.
    if (status >= 0) {
      ASSERT_TRUE(fills(host.result(), surface));
    } else {
      ASSERT_EQ(status, TESSIVA_STATUS_NO_MEMORY);
      ASSERT_EQ(live_allocations(), live);
    }
  }
}

TEST(Failures, AnyAllocationMayFail) { fail_allocations("1", 1); }

// A split takes too long to fail at each of its allocations in turn.
TEST(Failures, AllocationsOfAThreadedRunMayFail) { fail_allocations("2", 29); }

TEST(Sessions, TwoOnOneContextComputeOnTwoThreadsAsTheyDoAlone) {
  Host host(sphere(4), {{"number_of_subdomains", "2"}});
  tessiva_tfe_session_t* other = tessiva_tfe_session_new(host.context);
  tessiva_tfe_session_set_param(other, "number_of_subdomains", "2");
  tessiva_tfe_session_set_input_mesh(other, host.input);
  ASSERT_EQ(host.compute(), 0) << host.errors();
  // Kept as the reference before the host computes again; both concurrent results are compared
  // with it by ==, not within a tolerance.
  const HostMesh alone = host.result();

  std::thread thread([&] { EXPECT_EQ(tessiva_tfe_session_compute_mesh(other), 0); });
  // EXPECT rather than ASSERT: returning here with the thread not yet joined would end the whole
  // program through std::terminate.
  EXPECT_EQ(host.compute(), 0);
  thread.join();

  tessiva_mesh_t* mesh = nullptr;
  tessiva_tfe_session_get_mesh(other, &mesh);
  EXPECT_TRUE(host.result() == alone);
  EXPECT_TRUE(read_mesh(mesh) == alone);
}

// The first pass leaves the whole teardown to the host's destructor; the second deletes the
// session by hand before it. The surface mesh is fetched but not freed here, so the final count
// also shows that it goes with its owner.
TEST(Sessions, TheContextOrTheSessionMayGoFirstWithAllKindsOfResult) {
  for (const bool session_first : {false, true}) {
    const auto live = live_allocations();
    {
      const Host host(sphere(2), {{"discard_subdomains", "no"}, {"adaptation", "yes"}});
      ASSERT_EQ(host.compute(), 0) << host.errors();
      tessiva_mesh_t* surface = nullptr;
      ASSERT_EQ(tessiva_tfe_session_get_surface_mesh(host.session, &surface), 0);
      if (session_first) tessiva_tfe_session_delete(host.session);
    }
    EXPECT_EQ(live_allocations(), live);
  }
}

}  // namespace
}  // namespace tfe::test
