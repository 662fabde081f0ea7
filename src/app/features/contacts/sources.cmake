# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/contacts)

# Contacts data, cached queries and the contact form state.
target_sources(app PRIVATE
  ${dir}/data/Contact.cpp ${dir}/data/Contact.h
  ${dir}/data/ContactsApi.cpp ${dir}/data/ContactsApi.h
  ${dir}/data/ContactsRepository.cpp ${dir}/data/ContactsRepository.h
  ${dir}/domain/AsyncQuery.h
  ${dir}/domain/ContactQueries.h
  ${dir}/domain/ContactFormNotifier.cpp ${dir}/domain/ContactFormNotifier.h
)
