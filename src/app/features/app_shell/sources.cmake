# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/app_shell)
target_sources(app PRIVATE
  ${dir}/presentation/CompactViewNotifier.cpp ${dir}/presentation/CompactViewNotifier.h
)
qt_target_qml_sources(app QML_FILES
  ${dir}/presentation/CompactViewPage.qml
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/presentation)
