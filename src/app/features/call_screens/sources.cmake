# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir features/call_screens)
target_sources(app PRIVATE
  ${dir}/CallScreensProviders.cpp ${dir}/CallScreensProviders.h
  ${dir}/data/SipCallOperations.cpp ${dir}/data/SipCallOperations.h
  ${dir}/domain/CallOperations.h
  ${dir}/domain/CallScreenRules.cpp ${dir}/domain/CallScreenRules.h
  ${dir}/domain/DialpadCallNotifier.cpp ${dir}/domain/DialpadCallNotifier.h
  ${dir}/domain/DialpadUtils.cpp ${dir}/domain/DialpadUtils.h
  ${dir}/domain/SelectedCallerIdNotifier.h
  ${dir}/presentation/ActiveCallController.cpp ${dir}/presentation/ActiveCallController.h
  ${dir}/presentation/CallScreens.cpp ${dir}/presentation/CallScreens.h
  ${dir}/presentation/ConferenceDialogController.cpp ${dir}/presentation/ConferenceDialogController.h
  ${dir}/presentation/IncomingCallController.cpp ${dir}/presentation/IncomingCallController.h
  ${dir}/presentation/PhoneController.cpp ${dir}/presentation/PhoneController.h
  ${dir}/presentation/ScreenNavigation.h
  ${dir}/presentation/TransferDialogController.cpp ${dir}/presentation/TransferDialogController.h
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/presentation)
qt_target_qml_sources(app QML_FILES
  ${dir}/presentation/ActiveCallScreen.qml
  ${dir}/presentation/CallKeyPad.qml
  ${dir}/presentation/CallSheet.qml
  ${dir}/presentation/CallerIdBar.qml
  ${dir}/presentation/ConferenceDialog.qml
  ${dir}/presentation/DialpadWidget.qml
  ${dir}/presentation/IncomingCallScreen.qml
  ${dir}/presentation/PhoneScreen.qml
  ${dir}/presentation/SecondCallBars.qml
  ${dir}/presentation/SheetButton.qml
  ${dir}/presentation/SheetTextField.qml
  ${dir}/presentation/TransferDialog.qml
)
