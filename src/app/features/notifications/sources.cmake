# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/notifications)
target_sources(app PRIVATE
  ${dir}/data/NotificationService.cpp ${dir}/data/NotificationService.h
)
