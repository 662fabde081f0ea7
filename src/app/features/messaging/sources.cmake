# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/messaging)
target_sources(app PRIVATE
  ${dir}/domain/Conversation.cpp ${dir}/domain/Conversation.h
  ${dir}/domain/PhoneNumber.cpp ${dir}/domain/PhoneNumber.h
  ${dir}/domain/SmsContact.cpp ${dir}/domain/SmsContact.h
  ${dir}/domain/TimelineMessage.cpp ${dir}/domain/TimelineMessage.h
  ${dir}/data/MessagingApi.cpp ${dir}/data/MessagingApi.h
  ${dir}/data/MessagingRepository.cpp ${dir}/data/MessagingRepository.h
  ${dir}/data/BroadcastConfig.cpp ${dir}/data/BroadcastConfig.h
  ${dir}/data/MessagingWebSocketService.cpp ${dir}/data/MessagingWebSocketService.h
  ${dir}/domain/MessagingServices.cpp ${dir}/domain/MessagingServices.h
  ${dir}/domain/ConversationsNotifier.cpp ${dir}/domain/ConversationsNotifier.h
  ${dir}/domain/TimelineNotifier.cpp ${dir}/domain/TimelineNotifier.h
  ${dir}/domain/MessagingListModels.cpp ${dir}/domain/MessagingListModels.h
)
# The real-time channel speaks the Pusher protocol.
target_link_libraries(app PUBLIC corvane_pusher)
