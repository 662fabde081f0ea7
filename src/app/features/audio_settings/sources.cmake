# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/audio_settings)
target_sources(app PRIVATE
  ${dir}/AudioSettingsProviders.h
  ${dir}/data/MediaDevices.cpp ${dir}/data/MediaDevices.h
  ${dir}/domain/AudioDevicesState.cpp ${dir}/domain/AudioDevicesState.h
  ${dir}/domain/AudioDevicesNotifier.cpp ${dir}/domain/AudioDevicesNotifier.h
  ${dir}/presentation/AudioSettingsController.cpp ${dir}/presentation/AudioSettingsController.h
)
qt_target_qml_sources(app QML_FILES
  ${dir}/presentation/AudioSettingsScreen.qml
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/presentation)
target_link_libraries(app PUBLIC corvane_media)
