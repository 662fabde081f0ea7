# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/workspace)

# The signed-in desktop window's rules: sections, selection, panes.
target_sources(app PRIVATE
  ${dir}/domain/WorkspaceRules.cpp ${dir}/domain/WorkspaceRules.h
)
