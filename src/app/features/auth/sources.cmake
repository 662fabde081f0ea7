# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/auth)
target_sources(app PRIVATE
  ${dir}/AuthProviders.h
  ${dir}/SessionTeardown.cpp
  ${dir}/data/AuthApi.cpp ${dir}/data/AuthApi.h
  ${dir}/data/AuthModels.cpp ${dir}/data/AuthModels.h
  ${dir}/data/AuthRepository.cpp ${dir}/data/AuthRepository.h
  ${dir}/domain/AuthState.cpp ${dir}/domain/AuthState.h
  ${dir}/presentation/AuthController.cpp ${dir}/presentation/AuthController.h
  ${dir}/presentation/PasswordResetController.cpp ${dir}/presentation/PasswordResetController.h
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/presentation)
qt_target_qml_sources(app QML_FILES
  ${dir}/presentation/AuthPageFrame.qml
  ${dir}/presentation/AuthTextField.qml
  ${dir}/presentation/BrandButton.qml
  ${dir}/presentation/ForgotPasswordScreen.qml
  ${dir}/presentation/LoginScreen.qml
  ${dir}/presentation/ResetPasswordScreen.qml
  ${dir}/presentation/SplashScreen.qml
  ${dir}/presentation/StatusHeader.qml
  ${dir}/presentation/TextLinkButton.qml
)
