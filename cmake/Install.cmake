# The libraries, their headers, and the package that find_package(tessiva_tfe) reads. It defines the targets
# tessiva::tessiva, tessiva::tessiva_tfe, and for hosts of the mesh interface tessiva::tessiva_tfe_cpp with
# tessiva::tessiva_mesh_interface and tessiva::tessiva_collections; tessiva::tessiva_polyhedral holds the bodies that
# a kept run gives, tessiva::tessiva_cad the CAD models that the CAD mesher imports, and tessiva::tessiva_skinloom the
# surface mesher of their faces.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tessiva_tfe)

# Wherever the two are installed, the mesher finds the mesh-data library beside itself.
set_target_properties(tessiva_tfe tessiva_tfe_cpp PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS tessiva tessiva_tfe tessiva_mesh_interface tessiva_collections tessiva_polyhedral tessiva_cad
                tessiva_skinloom tessiva_tfe_cpp EXPORT tessiva_tfe
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ platform/mesh_data/include/ platform/mesh_interface/include/ platform/collections/include/
                  platform/polyhedral/include/ platform/cad/include/ platform/surface_mesher/include/
                  bindings/include/ TYPE INCLUDE)
install(EXPORT tessiva_tfe NAMESPACE tessiva:: FILE tessiva_tfeConfig.cmake DESTINATION ${package_dir})

write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessiva_tfeConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessiva_tfeConfigVersion.cmake DESTINATION ${package_dir})
