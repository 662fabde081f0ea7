# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/sip)
target_sources(app PRIVATE
  ${dir}/SipProviders.h
  ${dir}/data/CallControlApi.cpp ${dir}/data/CallControlApi.h
  ${dir}/data/SipAgent.cpp ${dir}/data/SipAgent.h
  ${dir}/data/SipService.cpp ${dir}/data/SipService.h
  ${dir}/domain/CallSession.cpp ${dir}/domain/CallSession.h
  ${dir}/domain/QualityMetrics.h
  ${dir}/domain/SipEnums.cpp ${dir}/domain/SipEnums.h
  ${dir}/domain/SipState.cpp ${dir}/domain/SipState.h
  ${dir}/presentation/CallStateFeedBinding.cpp ${dir}/presentation/CallStateFeedBinding.h
  ${dir}/presentation/SipController.cpp ${dir}/presentation/SipController.h
  ${dir}/services/CallQualityMonitor.cpp ${dir}/services/CallQualityMonitor.h
  ${dir}/services/CallServerReports.cpp ${dir}/services/CallServerReports.h
  ${dir}/services/RingtoneService.cpp ${dir}/services/RingtoneService.h
)
target_link_libraries(app PUBLIC corvane_sip corvane_media)
