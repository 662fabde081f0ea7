# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/webrtc_config)
target_sources(app PRIVATE
  ${dir}/WebrtcConfigProviders.h
  ${dir}/data/TelephonyConfig.cpp ${dir}/data/TelephonyConfig.h
  ${dir}/data/WebrtcApi.cpp ${dir}/data/WebrtcApi.h
  ${dir}/data/WebrtcRepository.cpp ${dir}/data/WebrtcRepository.h
)
