# Included from src/app/CMakeLists.txt: paths are relative to src/app.
set(dir shared/widgets)
target_sources(app PRIVATE
  ${dir}/LiquidGlassStyle.cpp ${dir}/LiquidGlassStyle.h
  ${dir}/MessageBarController.cpp ${dir}/MessageBarController.h
)
qt_target_qml_sources(app QML_FILES
  ${dir}/DiagonalGradient.qml
  ${dir}/LiquidGlassPanel.qml
  ${dir}/MessageBar.qml
)
target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir})

# Icons, round actions and initials avatars of the call screens and dial pads.
target_sources(app PRIVATE
  ${dir}/VectorIcon.cpp ${dir}/VectorIcon.h
)
qt_target_qml_sources(app QML_FILES
  ${dir}/InitialsAvatar.qml
  ${dir}/RoundActionButton.qml
)

# The telephony connection indicators (status banner and signal bars).
target_sources(app PRIVATE
  ${dir}/SipStatusStyle.cpp ${dir}/SipStatusStyle.h
  ${dir}/StatusColors.h
)
qt_target_qml_sources(app QML_FILES
  ${dir}/SignalQualityIndicator.qml
  ${dir}/SipStatusBanner.qml
)
