# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/calls)

# The injectable clock behind every time-relative text.
target_sources(app PRIVATE
  core/utils/Clock.cpp core/utils/Clock.h
)

# Call history data and state.
target_sources(app PRIVATE
  ${dir}/data/CallRecord.cpp ${dir}/data/CallRecord.h
  ${dir}/data/CallsApi.cpp ${dir}/data/CallsApi.h
  ${dir}/data/CallsRepository.cpp ${dir}/data/CallsRepository.h
  ${dir}/domain/CallFilter.cpp ${dir}/domain/CallFilter.h
  ${dir}/domain/RecentCallsNotifier.cpp ${dir}/domain/RecentCallsNotifier.h
  ${dir}/domain/RecentCallsModel.cpp ${dir}/domain/RecentCallsModel.h
)
