# The libraries, their headers, and the package that find_package(tessiva_tfe) reads. It defines the targets
# tessiva::tessiva, tessiva::tessiva_tfe, and for hosts of the mesh interface tessiva::tessiva_tfe_cpp with
# tessiva::tessiva_mesh_interface and tessiva::tessiva_collections; tessiva::tessiva_polyhedral holds the bodies that
# a kept run gives, tessiva::tessiva_cad the CAD models that the CAD mesher imports, and tessiva::tessiva_skinloom the
# surface mesher of their faces.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tessiva_tfe)

set(installed_libraries tessiva tessiva_tfe tessiva_mesh_interface tessiva_collections tessiva_polyhedral tessiva_cad
                        tessiva_skinloom tessiva_tfe_cpp)

# Wherever they are installed, the libraries find each other beside themselves.
set_target_properties(${installed_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${installed_libraries} EXPORT tessiva_tfe INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ platform/mesh_data/include/ platform/mesh_interface/include/ platform/collections/include/
                  platform/polyhedral/include/ platform/cad/include/ platform/surface_mesher/include/
                  bindings/include/ TYPE INCLUDE)
install(EXPORT tessiva_tfe NAMESPACE tessiva:: FILE tessiva_tfeConfig.cmake DESTINATION ${package_dir})

write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessiva_tfeConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessiva_tfeConfigVersion.cmake DESTINATION ${package_dir})

# One pkg-config file per library, naming the libraries that its headers call into, so that
# `pkg-config --cflags --libs tessiva_tfe_cpp` gives a whole link line. The files find the prefix from where they lie.
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH relative_prefix /${pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" relative_prefix "${relative_prefix}")

function(install_pkgconfig library description)
  list(JOIN ARGN " " requires)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/library.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc DESTINATION ${pkgconfig_dir})
endfunction()

install_pkgconfig(tessiva "Meshes, size maps, tags and messages of the mesh-data library")
install_pkgconfig(tessiva_tfe "Tetrahedral volume meshing of a closed surface, from C" tessiva)
install_pkgconfig(tessiva_mesh_interface "The host mesh interface (C++20)")
install_pkgconfig(tessiva_collections "The base collections of the list classes (C++)")
install_pkgconfig(tessiva_polyhedral "Polyhedral bodies (C++)")
install_pkgconfig(tessiva_cad "CAD models: topology, surfaces and curves (C++)" tessiva_collections)
install_pkgconfig(tessiva_skinloom "Surface meshing of CAD faces" tessiva)
install_pkgconfig(tessiva_tfe_cpp "Volume meshing from C++, through the mesh interface and CAD models (C++20)" tessiva_tfe
                  tessiva tessiva_mesh_interface tessiva_collections tessiva_cad tessiva_polyhedral)
