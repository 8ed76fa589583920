// The volume mesher for hosts of a CAD model.
//
// A host derives from VyrMshTFE and imports its bodies: a B-rep body becomes a CAD description, whose faces a surface
// mesher turns into the input surface; a polyhedral body, already triangulated, becomes the input surface at once.
// Every imported body, volume, face, edge and vertex gets an id, counted from 1 across all kinds in the order the
// import meets them and never reused; the id is the tag that the entity's part of the surface and volume meshes
// carries. A polyhedral body keeps the tags of its own cells.
//
// A host's ComputeMesh for B-rep input typically runs LegacyRunSkinloomSession, then
// LegacyRunTFESession(LegacyGetSkinloomOutputMesh()): one domain per volume, numbered as the domain constraints on the
// volumes are given, and each face meshed once, a face between two volumes too. For a polyhedral body it runs
// LegacyRunTFESession(polyhedral_mesh_).
//
// Constraints on CAD entities become the core's constraints on their tags (see VyrMshTFECore). The side of a face in a
// volume is +1 when the face's du x dv points into the volume: the side that the normals of its triangles point to.
// So a domain on a volume, and a boundary layer on a volume or a body, lie inside the solid.
//
// The CAD objects and the polyhedral body are the host's: they must outlive the object, and are read from the thread
// that calls the object. Every operation that can fail returns VYR_S_OK, VYR_E_FAIL or VYR_E_OUTOFMEMORY; a broken
// list contract met inside an operation (VyrFatalError) is VYR_E_FAIL, never the end of the host's process.
#pragma once

#include <tessiva/cad.h>
#include <vyr/cad.h>
#include <vyr/polyhedral.h>

#include <memory>

#include <tessiva_tfe/core_mesher.h>
#include <tessiva_tfe/mesh_list.h>

using VyrListPtrVyrPolyFace = VyrRawColl<VyrPolyFace*>;

class VYR_TFE_API VyrMshTFE : public VyrMshTFECore {
 public:
  VyrMshTFE();
  ~VyrMshTFE() override;

  // Initialises the core, the surface options (approximation angle 15 degrees, the rest 0), the surface mesher on a
  // context of its own, the CAD description and its face and edge size maps. Needed before an import; a second call
  // keeps the registry and the description of the first.
  long Init();

  VyrMshTFECore* GetTFECore();

  // The surface mesh of the last successful LegacyRunSkinloomSession, tagged with the CAD ids: triangles by face,
  // edges by edge, the vertices at CAD vertices by vertex; null until a run succeeded. It belongs to the surface
  // mesher and lives as long as this object, through later runs too, so that a volume run on it and the sizes at its
  // vertices stay readable while a new surface is made.
  tessiva_mesh_t* LegacyGetSkinloomOutputMesh() const;
  // What the B-rep import filled, and the two size maps that answer for its faces and edges.
  const tessiva_cad_t* LegacyGetCadDescription() const;
  const tessiva_sizemap_t* LegacyGetFaceSizemap() const;
  const tessiva_sizemap_t* LegacyGetEdgeSizemap() const;

  // Not available: null, whatever the argument.
  using VyrMshTFECore::GetMesh;
  VyrIMshMesh* GetMesh(VyrListPtrVyrFace& faces, VyrRawCollint& sides);
  VyrIMshMesh* GetMesh(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations);
  VyrIMshMesh* GetMesh(VyrBody* body);
  VyrIMshMesh* GetMesh(VyrEdge* edge);
  VyrIMshMesh* GetMesh(VyrFace* face);
  VyrIMshMesh* GetMesh(VyrFace* face, short side);
  VyrIMshMesh* GetMesh(VyrVertex* vertex);
  VyrIMshMesh* GetMesh(VyrVolume* volume);

  // ---- Boundary layers on CAD entities; the laws' arguments are those of the core's forms on a tag. ----
  // A face with a side keeps a convention of its own: side -1 grows the layers on the side that du x dv points to,
  // +1 on the other side, 0 on both; any other side adds nothing and succeeds. A face alone grows on both sides. A
  // volume grows inside, on each of its faces; a body in each of its volumes, and on both sides of its faces that bound
  // no volume.
  using VyrMshTFECore::AddBoundaryLayerArithmeticConstraint;
  using VyrMshTFECore::AddBoundaryLayerGeometricConstraint;
  using VyrMshTFECore::AddBoundaryLayerUniformConstraint;
  long AddBoundaryLayerUniformConstraint(VyrFace* face, short side, double height, int layers, bool relative);
  long AddBoundaryLayerUniformConstraint(VyrFace* face, double height, int layers, bool relative);
  long AddBoundaryLayerUniformConstraint(VyrVolume* volume, double height, int layers, bool relative);
  long AddBoundaryLayerUniformConstraint(VyrBody* body, double height, int layers, bool relative);
  long AddBoundaryLayerUniformConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, double height, int layers,
                                         bool relative);  // not available: VYR_E_FAIL
  long AddBoundaryLayerArithmeticConstraint(VyrFace* face, short side, double first_height, double first_increment,
                                            double second_increment, int first_segment_layers, int max_layers,
                                            bool relative);
  long AddBoundaryLayerArithmeticConstraint(VyrFace* face, double first_height, double first_increment,
                                            double second_increment, int first_segment_layers, int max_layers,
                                            bool relative);
  long AddBoundaryLayerArithmeticConstraint(VyrVolume* volume, double first_height, double first_increment,
                                            double second_increment, int first_segment_layers, int max_layers,
                                            bool relative);
  long AddBoundaryLayerArithmeticConstraint(VyrBody* body, double first_height, double first_increment,
                                            double second_increment, int first_segment_layers, int max_layers,
                                            bool relative);
  long AddBoundaryLayerArithmeticConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, double first_height,
                                            double first_increment, double second_increment, int first_segment_layers,
                                            int max_layers, bool relative);  // not available: VYR_E_FAIL
  long AddBoundaryLayerGeometricConstraint(VyrFace* face, short side, double first_height, double first_ratio,
                                           double second_ratio, int first_segment_layers, int max_layers,
                                           bool relative);
  long AddBoundaryLayerGeometricConstraint(VyrFace* face, double first_height, double first_ratio, double second_ratio,
                                           int first_segment_layers, int max_layers, bool relative);
  long AddBoundaryLayerGeometricConstraint(VyrVolume* volume, double first_height, double first_ratio,
                                           double second_ratio, int first_segment_layers, int max_layers,
                                           bool relative);
  long AddBoundaryLayerGeometricConstraint(VyrBody* body, double first_height, double first_ratio, double second_ratio,
                                           int first_segment_layers, int max_layers, bool relative);
  // The lists' sides are +1 (the side that du x dv points to) or -1, as for domains. Faces and sides that name a
  // domain constraint given before, in any order, grow the layers in that domain; otherwise on each face.
  long AddBoundaryLayerGeometricConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, double first_height,
                                           double first_ratio, double second_ratio, int first_segment_layers,
                                           int max_layers, bool relative);
  long AddBoundaryLayerGeometricConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations,
                                           double first_height, double first_ratio, double second_ratio,
                                           int first_segment_layers, int max_layers, bool relative);

  // ---- Domains on CAD entities. A side is +1 for the side that du x dv points to and -1 for the other; a volume
  // gives its faces with the sides that put it inside. `keep` and `wrap` are the core's. ----
  using VyrMshTFECore::AddDomainArtificialConstraint;
  using VyrMshTFECore::AddDomainExplicitConstraint;
  using VyrMshTFECore::AddDomainImplicitConstraint;
  long AddDomainExplicitConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, bool keep, bool wrap);
  long AddDomainExplicitConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations, bool keep,
                                   bool wrap);
  long AddDomainExplicitConstraint(VyrVolume* volume, bool keep, bool wrap);
  long AddDomainExplicitConstraint(VyrFace* face, short side, bool keep, bool wrap);
  // The faces of a polyhedral volume, by cell tag, on the side where the volume lies.
  long AddDomainExplicitConstraint(VyrPolyVolume* volume, bool keep);
  long AddDomainImplicitConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, bool keep);
  long AddDomainImplicitConstraint(VyrListPtrVyrPolyFace& faces, VyrRawCollint& sides, bool keep);
  long AddDomainImplicitConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations, bool keep);
  long AddDomainImplicitConstraint(VyrFace* face, short side, bool keep);
  long AddDomainImplicitConstraint(VyrPolyFace* face, short side, bool keep);
  long AddDomainArtificialConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides);
  long AddDomainArtificialConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations);
  long AddDomainArtificialConstraint(VyrVolume* volume);
  long AddDomainArtificialConstraint(VyrFace* face, short side);

  // ---- Surface sizing of an imported edge or face, once each; what the surface mesher asks for. ----
  using VyrMshTFECore::AddSurfaceGeometricConstraint;
  long AddSurfaceGeometricConstraint(VyrEdge* edge, double angle, double chordal_error, double min_size,
                                     double max_size);
  long AddSurfaceGeometricConstraint(VyrFace* face, double angle, double chordal_error, double min_size,
                                     double max_size);

  // ---- The id registry ----
  // Prints every imported body with its volumes, their faces and its dangling faces, then each edge with the faces it
  // was imported on, by id, on the standard output.
  void DebugDumpBridge();
  // The entity registered under an id, or null when no entity of that kind has it.
  VyrBody* DebugGetBodyForGivenID(int id);
  VyrVolume* DebugGetVolumeForGivenID(int id);
  VyrFace* DebugGetFaceForGivenID(int id);
  VyrEdge* DebugGetEdgeForGivenID(int id);
  VyrVertex* DebugGetVertexForGivenID(int id);

  // The answers to the surface mesher's size queries for a face or an edge id: the entity's sizing, else the core's
  // surface options; -1 for an id of no entity of the kind, or null data.
  static int SurfaceSizeCallback5(int id, double* angle, double* chordal_error, double* min_size, double* max_size,
                                  void* mesher);
  static int SurfaceSizeCallback6(int id, double* angle, double* chordal_error, double* min_size, double* max_size,
                                  void* mesher);

  // Evaluation functions of the CAD description: a face's surface, an edge's p-curve, a wire's curve.
  static int EvalSurface(const double* uv, double* xyz, double* du, double* dv, double* duu, double* duv, double* dvv,
                         void* surface);
  static int EvalPCurve(double t, double* uv, double* duv, double* d2uv, void* edge_curve);
  static int EvalWireCurve(double t, double* xyz, double* d1, double* d2, void* curve);

 protected:
  // Registers the body and everything in it, and describes its faces, edges, vertices and wires. A body may be given
  // more than once, but a volume only once; a failed import keeps what it registered before the failure.
  long Import(VyrBody* body);
  // Converts the one polyhedral body into the polyhedral input mesh of the core (polyhedral_mesh_), keeping the cell
  // tags of its vertices, edges and triangles; its polyline points and inner face vertices carry tag 0. Fails when a
  // query of the body failed or a triangle could not be joined to the rest, after writing what could be read; the
  // counts of the mesh are what was written.
  long Import(VyrPolyBody* body);
  using VyrMshTFECore::Import;

  // Gives the surface mesher the sizes near shapes of the core (LegacyCreateSizemapCreator and the sphere, cylinder
  // and cube constraints), regenerated, so that the surface is sized as the volume will be.
  long LegacyImportSizemap();
  // Meshes the faces of the imported B-rep bodies. The surface mesher's messages and interrupt polls reach the host's
  // callbacks as the volume mesher's do; each face and edge is sized by its own sizing or else by the surface
  // options. On success the mesh is LegacyGetSkinloomOutputMesh(); on a failure the previous one stays.
  long LegacyRunSkinloomSession();

 private:
  struct State;
  struct LayerLaw;
  struct DomainFlags;
  struct OrientedTags;

  int GetNewID();
  // The sizes that the surface mesher falls back on. The least min size of the sizing records and of the surface and
  // box min sizes that are set, 0 without a record; the greatest max size of the records and of those options.
  double LegacyComputeGlobalSurfaceMinSize() const;
  double LegacyComputeGlobalSurfaceMaxSize() const;
  // The size answer for a face (dimension 2) or an edge (1).
  static int AnswerSurfaceSizeQuery(int dimension, int id, double* angle, double* chordal_error, double* min_size,
                                    double* max_size, void* mesher);
  long LegacyImportFace(VyrFace* face, short orientation, VyrBody* body, VyrVolume* volume);
  long LegacyImportEdgeOnFace(VyrEdge* edge, VyrFace* face, tessiva_cad_face_t* cad_face);
  long LegacyImportVertexOnFace(VyrVertex* vertex, tessiva_cad_face_t* cad_face);
  long LegacyImportWire(VyrWire* wire);
  long RegisterVertexAt(VyrVertex* vertex, const VyrPoint& end, int& id);

  long AddLayer(const VyrMshTag& tag, const VyrMshElement::Orientation* side, const LayerLaw& law);
  long AddLayerOnSides(const VyrMshTag& tag, int side, const LayerLaw& law);
  long AddLayerOnFace(VyrFace* face, short side, const LayerLaw& law);
  long AddLayerOnFace(VyrFace* face, const LayerLaw& law);
  long AddLayerOnVolume(VyrVolume* volume, const LayerLaw& law);
  long AddLayerOnBody(VyrBody* body, const LayerLaw& law);
  long AddGeometricLayerOnTags(const OrientedTags& faces, const LayerLaw& law);
  long AddDomainConstraint(const OrientedTags& faces, const DomainFlags& flags);
  long AddDomainConstraint(const VyrMshTag& tag, short side, const DomainFlags& flags);
  long OrientFaces(VyrListPtrVyrFace& faces, VyrRawCollint& sides, OrientedTags& oriented) const;
  long OrientVolume(VyrVolume* volume, OrientedTags& oriented) const;
  bool HasID(VyrFace* face) const;

  std::unique_ptr<State> state_;
};
