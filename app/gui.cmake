# The desktop program: the main window as a library (so tests can drive it) and the
# upd-converter executable with its desktop integration.
# Included from app/CMakeLists.txt after the `app` library is defined.

if(DEFINED UPD_BUILD_GUI AND NOT UPD_BUILD_GUI)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(app_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fMain.h
  ${CMAKE_CURRENT_LIST_DIR}/fMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fPrintPreview.h
  ${CMAKE_CURRENT_LIST_DIR}/fPrintPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uStartup.h
  ${CMAKE_CURRENT_LIST_DIR}/uStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources/fMain.qrc
)
set_target_properties(app_gui PROPERTIES AUTOMOC ON AUTORCC ON)
# The window shares the folder with the conversion library and reaches it through its public
# headers only.
upd_library_headers(app_gui PUBLIC fMain.h fPrintPreview.h uStartup.h ALL_PUBLIC)
target_link_libraries(app_gui PUBLIC Qt6::Widgets app PRIVATE platform document print)
# The version upd-converter says with --version: the project's one version.
target_compile_definitions(app_gui PRIVATE UPD_VERSION="${PROJECT_VERSION}")

# Repaints the icon files from their source; not part of the normal build.
add_executable(upd-converter-icons EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/resources/PaintIcons.cpp)
target_link_libraries(upd-converter-icons PRIVATE Qt6::Gui)

add_executable(upd-converter ${CMAKE_CURRENT_LIST_DIR}/upd-converter.cpp)
target_link_libraries(upd-converter PRIVATE app_gui app prepare drawings workbook document platform)

upd_install_program(upd-converter)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/upd-converter.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/icon-64.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME upd-converter.png)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/icon-256.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME upd-converter.png)
