# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir shared/theme)
target_sources(app PRIVATE
  ${dir}/AppTheme.cpp ${dir}/AppTheme.h
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
qt_add_resources(app controls_style
  PREFIX /
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
  FILES ${dir}/qtquickcontrols2.conf
)
