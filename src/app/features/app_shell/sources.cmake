# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/app_shell)
target_sources(app PRIVATE
  ${dir}/AppShellProviders.h
  ${dir}/ShellServices.cpp
  ${dir}/router/AppRouter.cpp ${dir}/router/AppRouter.h
  ${dir}/presentation/AppShellController.cpp ${dir}/presentation/AppShellController.h
  ${dir}/presentation/CallNavigation.cpp ${dir}/presentation/CallNavigation.h
  ${dir}/presentation/CompactViewNotifier.cpp ${dir}/presentation/CompactViewNotifier.h
)
qt_target_qml_sources(app QML_FILES
  ${dir}/presentation/AppShellFrame.qml
  ${dir}/presentation/CompactViewPage.qml
  ${dir}/presentation/SectionPlaceholder.qml
  ${dir}/router/RouterView.qml
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/presentation ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/router)
