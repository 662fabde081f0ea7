# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/voicemail)

# Voicemail data and the list state.
target_sources(app PRIVATE
  ${dir}/data/Voicemail.cpp ${dir}/data/Voicemail.h
  ${dir}/data/VoicemailApi.cpp ${dir}/data/VoicemailApi.h
  ${dir}/domain/VoicemailsNotifier.cpp ${dir}/domain/VoicemailsNotifier.h
)
