# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/settings)

# Settings data and state.
target_sources(app PRIVATE
  ${dir}/data/SettingsModels.cpp ${dir}/data/SettingsModels.h
  ${dir}/data/SettingsApi.cpp ${dir}/data/SettingsApi.h
  ${dir}/data/SettingsController.cpp ${dir}/data/SettingsController.h
)
