#pragma once
// The client's two looks, light and dark: the colour palettes, the component
// shapes, the sizes and the frosted-panel settings every screen draws with.
// Views read them from the `AppTheme` singleton and never repeat a colour or
// a size. Sizes that differ in the compact view follow `compact`.
//
// Switching between the palettes is animated here, not in the views: while a
// switch runs, `darkness` moves from 0 to 1 (or back) and every colour
// property is the blend of the two palettes at that point, so every binding
// follows the same 200 ms transition.

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace corvane {

/// The colours of one look. Both looks carry every slot; the brand and
/// status colours are the same in both.
struct ThemePalette {
    Q_GADGET

    // Colour scheme.
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor onBackground MEMBER onBackground)
    Q_PROPERTY(QColor scaffoldBackground MEMBER scaffoldBackground)
    // Brand, status and text.
    Q_PROPERTY(QColor brandBlue MEMBER brandBlue)
    Q_PROPERTY(QColor brandCyan MEMBER brandCyan)
    Q_PROPERTY(QColor brandGradientStart MEMBER brandGradientStart)
    Q_PROPERTY(QColor brandGradientEnd MEMBER brandGradientEnd)
    Q_PROPERTY(QColor call MEMBER call)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary)
    Q_PROPERTY(QColor backgroundGradientStart MEMBER backgroundGradientStart)
    Q_PROPERTY(QColor backgroundGradientEnd MEMBER backgroundGradientEnd)
    // Components.
    Q_PROPERTY(QColor topBar MEMBER topBar)
    Q_PROPERTY(QColor onTopBar MEMBER onTopBar)
    Q_PROPERTY(QColor topBarIcon MEMBER topBarIcon)
    Q_PROPERTY(QColor card MEMBER card)
    Q_PROPERTY(QColor cardBorder MEMBER cardBorder)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill)
    Q_PROPERTY(QColor fieldHint MEMBER fieldHint)
    Q_PROPERTY(QColor fieldIcon MEMBER fieldIcon)
    Q_PROPERTY(QColor chip MEMBER chip)
    Q_PROPERTY(QColor chipSelected MEMBER chipSelected)
    Q_PROPERTY(QColor snackBar MEMBER snackBar)
    Q_PROPERTY(QColor onSnackBar MEMBER onSnackBar)
    Q_PROPERTY(QColor dialog MEMBER dialog)
    Q_PROPERTY(QColor menu MEMBER menu)
    Q_PROPERTY(QColor progressTrack MEMBER progressTrack)
    Q_PROPERTY(QColor divider MEMBER divider)
    Q_PROPERTY(QColor glassFill MEMBER glassFill)

public:
    QColor primary, onPrimary, secondary, onSecondary, error, onError;
    QColor surface, onSurface, primaryContainer, secondaryContainer, surfaceContainerHighest;
    QColor onSurfaceVariant, outline, outlineVariant, background, onBackground, scaffoldBackground;
    QColor brandBlue, brandCyan, brandGradientStart, brandGradientEnd, call;
    QColor textPrimary, textSecondary, backgroundGradientStart, backgroundGradientEnd;
    QColor topBar, onTopBar, topBarIcon, card, cardBorder;
    QColor fieldFill, fieldHint, fieldIcon, chip, chipSelected;
    QColor snackBar, onSnackBar, dialog, menu, progressTrack, divider;
    /// The frosted panel's fill: in the light look it is drawn at the panel's
    /// own opacity, in the dark look as it stands (see LiquidGlassStyle).
    QColor glassFill;

    bool operator==(const ThemePalette &) const = default;

    /// The palette `t` of the way from `from` to `to` (0 gives `from`, 1 `to`).
    static ThemePalette blend(const ThemePalette &from, const ThemePalette &to, qreal t);
};

/// The four inputs of a frosted panel besides its child.
struct GlassPanelSettings {
    Q_GADGET
    Q_PROPERTY(qreal padding MEMBER padding)
    Q_PROPERTY(qreal borderRadius MEMBER borderRadius)
    Q_PROPERTY(qreal blur MEMBER blur)
    Q_PROPERTY(qreal opacity MEMBER opacity)
public:
    qreal padding = 0;
    qreal borderRadius = 0;
    qreal blur = 0;
    qreal opacity = 1;

    bool operator==(const GlassPanelSettings &) const = default;
};

/// Blends two colours channel by channel, alpha included.
QColor blendColors(const QColor &from, const QColor &to, qreal t);

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// Whether the dark look is (or is becoming) the one in effect.
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    /// 0 in the light look, 1 in the dark one, in between while switching.
    Q_PROPERTY(qreal darkness READ darkness NOTIFY colorsChanged)
    /// Length of the switch between the looks, in milliseconds.
    Q_PROPERTY(int switchDuration READ switchDuration CONSTANT)

    // Colours of the look in effect (see ThemePalette).
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor scaffoldBackground READ scaffoldBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor brandBlue READ brandBlue NOTIFY colorsChanged)
    Q_PROPERTY(QColor brandCyan READ brandCyan NOTIFY colorsChanged)
    Q_PROPERTY(QColor brandGradientStart READ brandGradientStart NOTIFY colorsChanged)
    Q_PROPERTY(QColor brandGradientEnd READ brandGradientEnd NOTIFY colorsChanged)
    Q_PROPERTY(QColor call READ call NOTIFY colorsChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor backgroundGradientStart READ backgroundGradientStart NOTIFY colorsChanged)
    Q_PROPERTY(QColor backgroundGradientEnd READ backgroundGradientEnd NOTIFY colorsChanged)
    Q_PROPERTY(QColor topBar READ topBar NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTopBar READ onTopBar NOTIFY colorsChanged)
    Q_PROPERTY(QColor topBarIcon READ topBarIcon NOTIFY colorsChanged)
    Q_PROPERTY(QColor card READ card NOTIFY colorsChanged)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY colorsChanged)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor fieldHint READ fieldHint NOTIFY colorsChanged)
    Q_PROPERTY(QColor fieldIcon READ fieldIcon NOTIFY colorsChanged)
    Q_PROPERTY(QColor chip READ chip NOTIFY colorsChanged)
    Q_PROPERTY(QColor chipSelected READ chipSelected NOTIFY colorsChanged)
    Q_PROPERTY(QColor snackBar READ snackBar NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSnackBar READ onSnackBar NOTIFY colorsChanged)
    Q_PROPERTY(QColor dialog READ dialog NOTIFY colorsChanged)
    Q_PROPERTY(QColor menu READ menu NOTIFY colorsChanged)
    Q_PROPERTY(QColor progressTrack READ progressTrack NOTIFY colorsChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY colorsChanged)
    Q_PROPERTY(QColor glassFill READ glassFill NOTIFY colorsChanged)
    /// The favourites' star (amber), the same in both looks.
    Q_PROPERTY(QColor favorite READ favorite CONSTANT)

    // Shapes and type, the same in both looks.
    Q_PROPERTY(qreal cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(qreal cardBorderWidth READ cardBorderWidth CONSTANT)
    Q_PROPERTY(qreal buttonRadius READ buttonRadius CONSTANT)
    Q_PROPERTY(qreal buttonHeight READ buttonHeight CONSTANT)
    Q_PROPERTY(qreal buttonTextSize READ buttonTextSize CONSTANT)
    Q_PROPERTY(int buttonTextWeight READ buttonTextWeight CONSTANT)
    Q_PROPERTY(qreal outlinedButtonBorderWidth READ outlinedButtonBorderWidth CONSTANT)
    Q_PROPERTY(qreal textButtonRadius READ textButtonRadius CONSTANT)
    Q_PROPERTY(qreal textButtonTextSize READ textButtonTextSize CONSTANT)
    Q_PROPERTY(int textButtonTextWeight READ textButtonTextWeight CONSTANT)
    Q_PROPERTY(qreal topBarIconSize READ topBarIconSize CONSTANT)
    Q_PROPERTY(qreal topBarTitleSize READ topBarTitleSize CONSTANT)
    Q_PROPERTY(int topBarTitleWeight READ topBarTitleWeight CONSTANT)
    Q_PROPERTY(qreal topBarTitleLetterSpacing READ topBarTitleLetterSpacing CONSTANT)
    Q_PROPERTY(qreal fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(qreal fieldFocusBorderWidth READ fieldFocusBorderWidth CONSTANT)
    Q_PROPERTY(qreal fieldErrorBorderWidth READ fieldErrorBorderWidth CONSTANT)
    Q_PROPERTY(qreal fieldFocusedErrorBorderWidth READ fieldFocusedErrorBorderWidth CONSTANT)
    Q_PROPERTY(qreal fieldHintSize READ fieldHintSize CONSTANT)
    Q_PROPERTY(qreal chipRadius READ chipRadius CONSTANT)
    Q_PROPERTY(qreal chipLabelSize READ chipLabelSize CONSTANT)
    Q_PROPERTY(int chipLabelWeight READ chipLabelWeight CONSTANT)
    Q_PROPERTY(int chipSelectedLabelWeight READ chipSelectedLabelWeight CONSTANT)
    Q_PROPERTY(qreal listTileRadius READ listTileRadius CONSTANT)
    Q_PROPERTY(qreal listTileTitleSize READ listTileTitleSize CONSTANT)
    Q_PROPERTY(int listTileTitleWeight READ listTileTitleWeight CONSTANT)
    Q_PROPERTY(qreal listTileSubtitleSize READ listTileSubtitleSize CONSTANT)
    Q_PROPERTY(qreal fabRadius READ fabRadius CONSTANT)
    Q_PROPERTY(qreal fabElevation READ fabElevation CONSTANT)
    Q_PROPERTY(qreal snackBarRadius READ snackBarRadius CONSTANT)
    Q_PROPERTY(qreal dialogTitleSize READ dialogTitleSize CONSTANT)
    Q_PROPERTY(int dialogTitleWeight READ dialogTitleWeight CONSTANT)
    Q_PROPERTY(qreal menuRadius READ menuRadius CONSTANT)
    Q_PROPERTY(qreal menuElevation READ menuElevation CONSTANT)
    Q_PROPERTY(qreal dividerThickness READ dividerThickness CONSTANT)
    Q_PROPERTY(qreal workspaceRadius READ workspaceRadius CONSTANT)
    // The desktop frame: rail, top bar and dialing surfaces.
    Q_PROPERTY(qreal railWidth READ railWidth CONSTANT)
    Q_PROPERTY(qreal railButtonSize READ railButtonSize CONSTANT)
    Q_PROPERTY(qreal brandMarkSize READ brandMarkSize CONSTANT)
    Q_PROPERTY(qreal topBarHeight READ topBarHeight CONSTANT)
    Q_PROPERTY(qreal topBarButtonSize READ topBarButtonSize CONSTANT)
    Q_PROPERTY(qreal searchFieldWidth READ searchFieldWidth CONSTANT)
    Q_PROPERTY(qreal quickDialWidth READ quickDialWidth CONSTANT)
    Q_PROPERTY(qreal dialerCardMaxWidth READ dialerCardMaxWidth CONSTANT)
    Q_PROPERTY(qreal dialCallButtonSize READ dialCallButtonSize CONSTANT)
    Q_PROPERTY(qreal listAvatarSize READ listAvatarSize CONSTANT)
    Q_PROPERTY(qreal detailAvatarSize READ detailAvatarSize CONSTANT)
    Q_PROPERTY(qreal emptyStateIconSize READ emptyStateIconSize CONSTANT)
    Q_PROPERTY(qreal searchResultsWidth READ searchResultsWidth CONSTANT)
    Q_PROPERTY(qreal titleSize READ titleSize CONSTANT)
    Q_PROPERTY(qreal bodySize READ bodySize CONSTANT)
    Q_PROPERTY(int titleWeight READ titleWeight CONSTANT)
    // Spacing scale.
    Q_PROPERTY(qreal spacingXs READ spacingXs CONSTANT)
    Q_PROPERTY(qreal spacingSm READ spacingSm CONSTANT)
    Q_PROPERTY(qreal spacingMd READ spacingMd CONSTANT)
    Q_PROPERTY(qreal spacingLg READ spacingLg CONSTANT)
    Q_PROPERTY(qreal spacingXl READ spacingXl CONSTANT)
    Q_PROPERTY(qreal spacingXxl READ spacingXxl CONSTANT)
    /// Fade of transient elements (the message bar), in milliseconds.
    Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

    /// Whether the sizes below are those of the compact view.
    Q_PROPERTY(bool compact READ isCompact NOTIFY compactChanged)
    // Sizes that follow the compact view: the full size, or the compact one.
    /// Margin around the call layout.
    Q_PROPERTY(qreal callMargin READ callMargin NOTIFY compactChanged)
    /// Margin around the call layout while the in-call keypad is open.
    Q_PROPERTY(qreal callMarginWithKeypad READ callMarginWithKeypad NOTIFY compactChanged)
    /// Spacing of the call layout (8 while the keypad is open).
    Q_PROPERTY(qreal callSpacing READ callSpacing NOTIFY compactChanged)
    /// Space above the caller's avatar (none while the keypad is open).
    Q_PROPERTY(qreal callAvatarTopMargin READ callAvatarTopMargin NOTIFY compactChanged)
    /// The caller's avatar.
    Q_PROPERTY(qreal callAvatarSize READ callAvatarSize NOTIFY compactChanged)
    /// The caller's avatar while the keypad is open.
    Q_PROPERTY(qreal callAvatarSizeWithKeypad READ callAvatarSizeWithKeypad NOTIFY compactChanged)
    /// The caller's name.
    Q_PROPERTY(qreal callNameSize READ callNameSize NOTIFY compactChanged)
    /// The caller's name while the keypad is open.
    Q_PROPERTY(qreal callNameSizeWithKeypad READ callNameSizeWithKeypad NOTIFY compactChanged)
    /// The number under the caller's name.
    Q_PROPERTY(qreal callNumberSize READ callNumberSize NOTIFY compactChanged)
    /// The status line or elapsed time.
    Q_PROPERTY(qreal callStatusSize READ callStatusSize NOTIFY compactChanged)
    /// The transfer progress line.
    Q_PROPERTY(qreal callTransferStatusSize READ callTransferStatusSize NOTIFY compactChanged)
    /// Least space between the header, the controls and hang-up.
    Q_PROPERTY(qreal callGap READ callGap NOTIFY compactChanged)
    /// A round call control.
    Q_PROPERTY(qreal callControlSize READ callControlSize NOTIFY compactChanged)
    /// Between the two rows of call controls.
    Q_PROPERTY(qreal callControlRowSpacing READ callControlRowSpacing NOTIFY compactChanged)
    /// Between the call controls of a row.
    Q_PROPERTY(qreal callControlColumnSpacing READ callControlColumnSpacing NOTIFY compactChanged)
    /// The label under a call control.
    Q_PROPERTY(qreal callControlLabelSize READ callControlLabelSize NOTIFY compactChanged)
    /// Hang-up, answer and decline.
    Q_PROPERTY(qreal callActionSize READ callActionSize NOTIFY compactChanged)
    /// Spacing of the in-call keypad's column.
    Q_PROPERTY(qreal inCallKeypadSpacing READ inCallKeypadSpacing NOTIFY compactChanged)
    /// The in-call keypad's title.
    Q_PROPERTY(qreal inCallKeypadTitleSize READ inCallKeypadTitleSize NOTIFY compactChanged)
    /// The keys typed on the in-call keypad.
    Q_PROPERTY(qreal inCallKeypadTypedSize READ inCallKeypadTypedSize NOTIFY compactChanged)
    /// A key of the in-call keypad.
    Q_PROPERTY(qreal inCallKeySize READ inCallKeySize NOTIFY compactChanged)
    /// A key of the transfer sheet's keypad.
    Q_PROPERTY(qreal transferKeySize READ transferKeySize NOTIFY compactChanged)
    /// A key of the conference sheet's keypad.
    Q_PROPERTY(qreal conferenceKeySize READ conferenceKeySize NOTIFY compactChanged)
    /// Between the waiting-call and second-call bars.
    Q_PROPERTY(qreal callBarsSpacing READ callBarsSpacing NOTIFY compactChanged)
    /// Left and right margin inside those bars.
    Q_PROPERTY(qreal callBarMargin READ callBarMargin NOTIFY compactChanged)
    /// Spacing of a bar's row.
    Q_PROPERTY(qreal callBarSpacing READ callBarSpacing NOTIFY compactChanged)
    /// Height the waiting-call bar adds to its row.
    Q_PROPERTY(qreal waitingBarPadding READ waitingBarPadding NOTIFY compactChanged)
    /// Height the second-call bar adds to its row.
    Q_PROPERTY(qreal heldBarPadding READ heldBarPadding NOTIFY compactChanged)
    /// The waiting caller's avatar.
    Q_PROPERTY(qreal callBarAvatarSize READ callBarAvatarSize NOTIFY compactChanged)
    /// The bars' round buttons.
    Q_PROPERTY(qreal callBarButtonSize READ callBarButtonSize NOTIFY compactChanged)
    /// The bars' small lines ("Call waiting", number, status).
    Q_PROPERTY(qreal callBarCaptionSize READ callBarCaptionSize NOTIFY compactChanged)
    /// The waiting caller's name.
    Q_PROPERTY(qreal waitingNameSize READ waitingNameSize NOTIFY compactChanged)
    /// The second call's name.
    Q_PROPERTY(qreal heldNameSize READ heldNameSize NOTIFY compactChanged)
    /// Margin above and below the incoming-call layout.
    Q_PROPERTY(qreal incomingMargin READ incomingMargin NOTIFY compactChanged)
    /// Spacing of the incoming-call layout.
    Q_PROPERTY(qreal incomingSpacing READ incomingSpacing NOTIFY compactChanged)
    /// "Incoming Call".
    Q_PROPERTY(qreal incomingTitleSize READ incomingTitleSize NOTIFY compactChanged)
    /// Least space above the ringing avatar.
    Q_PROPERTY(qreal incomingTopGap READ incomingTopGap NOTIFY compactChanged)
    /// The ringing caller's avatar.
    Q_PROPERTY(qreal incomingAvatarSize READ incomingAvatarSize NOTIFY compactChanged)
    /// The ringing caller's name.
    Q_PROPERTY(qreal incomingNameSize READ incomingNameSize NOTIFY compactChanged)
    /// The number under it.
    Q_PROPERTY(qreal incomingNumberSize READ incomingNumberSize NOTIFY compactChanged)
    /// Least space above decline and answer.
    Q_PROPERTY(qreal incomingBottomGap READ incomingBottomGap NOTIFY compactChanged)
    /// Space under decline and answer.
    Q_PROPERTY(qreal incomingActionsMargin READ incomingActionsMargin NOTIFY compactChanged)
    /// Between decline and answer.
    Q_PROPERTY(qreal incomingActionsSpacing READ incomingActionsSpacing NOTIFY compactChanged)

    // Call history (the full screen's rows, the desktop column and their sheets).
    /// A row of the full history list.
    Q_PROPERTY(qreal historyRowHeight READ historyRowHeight NOTIFY compactChanged)
    /// The direction mark's circle in a full-list row.
    Q_PROPERTY(qreal historyMarkSize READ historyMarkSize NOTIFY compactChanged)
    /// A row of the narrow recent-calls column.
    Q_PROPERTY(qreal historyCompactRowHeight READ historyCompactRowHeight NOTIFY compactChanged)
    /// The direction mark's circle in a column row.
    Q_PROPERTY(qreal historyCompactMarkSize READ historyCompactMarkSize NOTIFY compactChanged)
    /// The round call button at a row's end.
    Q_PROPERTY(qreal historyCallButtonSize READ historyCallButtonSize NOTIFY compactChanged)
    /// The avatar of the detail and options sheets.
    Q_PROPERTY(qreal historyAvatarSize READ historyAvatarSize NOTIFY compactChanged)
    /// The detail sheet's round quick actions.
    Q_PROPERTY(qreal historyQuickActionSize READ historyQuickActionSize NOTIFY compactChanged)

    // Frosted-panel settings per use (padding, borderRadius, blur, opacity).
    /// Sign-in, forgot-password and reset-password forms.
    Q_PROPERTY(corvane::GlassPanelSettings glassForm READ glassForm CONSTANT)
    /// Forgot-password and reset-password confirmations.
    Q_PROPERTY(corvane::GlassPanelSettings glassConfirmation READ glassConfirmation CONSTANT)
    /// The invalid reset link notice.
    Q_PROPERTY(corvane::GlassPanelSettings glassInvalidLink READ glassInvalidLink CONSTANT)
    /// Contacts and conversations lists.
    Q_PROPERTY(corvane::GlassPanelSettings glassList READ glassList CONSTANT)
    /// Profile and sessions groups.
    Q_PROPERTY(corvane::GlassPanelSettings glassProfileGroup READ glassProfileGroup CONSTANT)
    /// The settings profile card.
    Q_PROPERTY(corvane::GlassPanelSettings glassSettingsCard READ glassSettingsCard CONSTANT)
    /// Call detail and team-member detail sheets (padding 16; 8 where the sheet is dense).
    Q_PROPERTY(corvane::GlassPanelSettings glassSheet READ glassSheet CONSTANT)

public:
    static constexpr int defaultSwitchDuration = 200;

    /// Starts in the given look, without a transition.
    explicit AppTheme(bool dark, QObject *parent = nullptr);

    /// Makes `theme` the `AppTheme` every view of `engine` reads. Call it
    /// before the engine loads anything; the theme must outlive the views.
    static void provide(QQmlEngine &engine, AppTheme *theme);
    /// The QML singleton: the theme provided for `engine`, or, for an engine
    /// nobody provided one for (a view loaded on its own), a light one of its own.
    static AppTheme *create(QQmlEngine *engine, QJSEngine *);

    /// The light and the dark look.
    static const ThemePalette &light();
    static const ThemePalette &dark();

    bool isDark() const { return m_dark; }
    /// Switches to the other look over `switchDuration` (at once when it is 0).
    void setDark(bool dark);
    qreal darkness() const { return m_darkness; }
    int switchDuration() const { return m_switchDuration; }
    /// Tests and tools: a different switch length (0 switches at once).
    void setSwitchDuration(int ms) { m_switchDuration = ms; }
    bool isCompact() const { return m_compact; }
    /// Switches the sizes between the full and the compact view.
    void setCompact(bool compact);
    qreal callMargin() const { return sized(40, 16); }
    qreal callMarginWithKeypad() const { return sized(24, 16); }
    qreal callSpacing() const { return sized(16, 8); }
    qreal callAvatarTopMargin() const { return sized(12, 0); }
    qreal callAvatarSize() const { return sized(112, 64); }
    qreal callAvatarSizeWithKeypad() const { return sized(72, 64); }
    qreal callNameSize() const { return sized(30, 22); }
    qreal callNameSizeWithKeypad() const { return sized(22, 22); }
    qreal callNumberSize() const { return sized(16, 14); }
    qreal callStatusSize() const { return sized(18, 15); }
    qreal callTransferStatusSize() const { return sized(15, 13); }
    qreal callGap() const { return sized(20, 6); }
    qreal callControlSize() const { return sized(72, 54); }
    qreal callControlRowSpacing() const { return sized(22, 10); }
    qreal callControlColumnSpacing() const { return sized(44, 28); }
    qreal callControlLabelSize() const { return sized(13, 12); }
    qreal callActionSize() const { return sized(76, 60); }
    qreal inCallKeypadSpacing() const { return sized(8, 4); }
    qreal inCallKeypadTitleSize() const { return sized(15, 14); }
    qreal inCallKeypadTypedSize() const { return sized(26, 20); }
    qreal inCallKeySize() const { return sized(56, 44); }
    qreal transferKeySize() const { return sized(52, 40); }
    qreal conferenceKeySize() const { return sized(46, 38); }
    qreal callBarsSpacing() const { return sized(10, 6); }
    qreal callBarMargin() const { return sized(16, 10); }
    qreal callBarSpacing() const { return sized(12, 8); }
    qreal waitingBarPadding() const { return sized(20, 12); }
    qreal heldBarPadding() const { return sized(16, 10); }
    qreal callBarAvatarSize() const { return sized(40, 32); }
    qreal callBarButtonSize() const { return sized(44, 36); }
    qreal callBarCaptionSize() const { return sized(12, 11); }
    qreal waitingNameSize() const { return sized(16, 14); }
    qreal heldNameSize() const { return sized(15, 13); }
    qreal incomingMargin() const { return sized(48, 20); }
    qreal incomingSpacing() const { return sized(18, 10); }
    qreal incomingTitleSize() const { return sized(18, 15); }
    qreal incomingTopGap() const { return sized(16, 4); }
    qreal incomingAvatarSize() const { return sized(120, 76); }
    qreal incomingNameSize() const { return sized(32, 24); }
    qreal incomingNumberSize() const { return sized(17, 14); }
    qreal incomingBottomGap() const { return sized(32, 12); }
    qreal incomingActionsMargin() const { return sized(24, 8); }
    qreal incomingActionsSpacing() const { return sized(112, 64); }
    qreal historyRowHeight() const { return sized(72, 60); }
    qreal historyMarkSize() const { return sized(44, 36); }
    qreal historyCompactRowHeight() const { return sized(60, 52); }
    qreal historyCompactMarkSize() const { return sized(36, 30); }
    qreal historyCallButtonSize() const { return sized(40, 34); }
    qreal historyAvatarSize() const { return sized(88, 64); }
    qreal historyQuickActionSize() const { return sized(56, 48); }

    /// The colours in effect (a blend while switching).
    const ThemePalette &colors() const { return m_colors; }

    QColor primary() const { return m_colors.primary; }
    QColor onPrimary() const { return m_colors.onPrimary; }
    QColor secondary() const { return m_colors.secondary; }
    QColor onSecondary() const { return m_colors.onSecondary; }
    QColor error() const { return m_colors.error; }
    QColor onError() const { return m_colors.onError; }
    QColor surface() const { return m_colors.surface; }
    QColor onSurface() const { return m_colors.onSurface; }
    QColor primaryContainer() const { return m_colors.primaryContainer; }
    QColor secondaryContainer() const { return m_colors.secondaryContainer; }
    QColor surfaceContainerHighest() const { return m_colors.surfaceContainerHighest; }
    QColor onSurfaceVariant() const { return m_colors.onSurfaceVariant; }
    QColor outline() const { return m_colors.outline; }
    QColor outlineVariant() const { return m_colors.outlineVariant; }
    QColor background() const { return m_colors.background; }
    QColor onBackground() const { return m_colors.onBackground; }
    QColor scaffoldBackground() const { return m_colors.scaffoldBackground; }
    QColor brandBlue() const { return m_colors.brandBlue; }
    QColor brandCyan() const { return m_colors.brandCyan; }
    QColor brandGradientStart() const { return m_colors.brandGradientStart; }
    QColor brandGradientEnd() const { return m_colors.brandGradientEnd; }
    QColor call() const { return m_colors.call; }
    QColor textPrimary() const { return m_colors.textPrimary; }
    QColor textSecondary() const { return m_colors.textSecondary; }
    QColor backgroundGradientStart() const { return m_colors.backgroundGradientStart; }
    QColor backgroundGradientEnd() const { return m_colors.backgroundGradientEnd; }
    QColor topBar() const { return m_colors.topBar; }
    QColor onTopBar() const { return m_colors.onTopBar; }
    QColor topBarIcon() const { return m_colors.topBarIcon; }
    QColor card() const { return m_colors.card; }
    QColor cardBorder() const { return m_colors.cardBorder; }
    QColor fieldFill() const { return m_colors.fieldFill; }
    QColor fieldHint() const { return m_colors.fieldHint; }
    QColor fieldIcon() const { return m_colors.fieldIcon; }
    QColor chip() const { return m_colors.chip; }
    QColor chipSelected() const { return m_colors.chipSelected; }
    QColor snackBar() const { return m_colors.snackBar; }
    QColor onSnackBar() const { return m_colors.onSnackBar; }
    QColor dialog() const { return m_colors.dialog; }
    QColor menu() const { return m_colors.menu; }
    QColor progressTrack() const { return m_colors.progressTrack; }
    QColor divider() const { return m_colors.divider; }
    QColor glassFill() const { return m_colors.glassFill; }
    QColor favorite() const { return QColor::fromRgba(0xFFF59E0B); }

    static qreal cardRadius() { return 16; }
    static qreal cardBorderWidth() { return 1; }
    static qreal buttonRadius() { return 12; }
    static qreal buttonHeight() { return 48; }
    static qreal buttonTextSize() { return 15; }
    static int buttonTextWeight() { return 600; }
    static qreal outlinedButtonBorderWidth() { return 1.5; }
    static qreal textButtonRadius() { return 8; }
    static qreal textButtonTextSize() { return 14; }
    static int textButtonTextWeight() { return 600; }
    static qreal topBarIconSize() { return 24; }
    static qreal topBarTitleSize() { return 20; }
    static int topBarTitleWeight() { return 600; }
    static qreal topBarTitleLetterSpacing() { return -0.5; }
    static qreal fieldRadius() { return 12; }
    static qreal fieldFocusBorderWidth() { return 2; }
    static qreal fieldErrorBorderWidth() { return 1.5; }
    static qreal fieldFocusedErrorBorderWidth() { return 2; }
    static qreal fieldHintSize() { return 15; }
    static qreal chipRadius() { return 20; }
    static qreal chipLabelSize() { return 13; }
    static int chipLabelWeight() { return 500; }
    static int chipSelectedLabelWeight() { return 600; }
    static qreal listTileRadius() { return 12; }
    static qreal listTileTitleSize() { return 15; }
    static int listTileTitleWeight() { return 500; }
    static qreal listTileSubtitleSize() { return 13; }
    static qreal fabRadius() { return 16; }
    static qreal fabElevation() { return 2; }
    static qreal snackBarRadius() { return 12; }
    static qreal dialogTitleSize() { return 18; }
    static int dialogTitleWeight() { return 600; }
    static qreal menuRadius() { return 12; }
    static qreal menuElevation() { return 8; }
    static qreal dividerThickness() { return 1; }
    static qreal workspaceRadius() { return 24; }
    static qreal railWidth() { return 88; }
    static qreal railButtonSize() { return 56; }
    static qreal brandMarkSize() { return 48; }
    static qreal topBarHeight() { return 72; }
    static qreal topBarButtonSize() { return 44; }
    static qreal searchFieldWidth() { return 420; }
    static qreal quickDialWidth() { return 320; }
    static qreal dialerCardMaxWidth() { return 480; }
    static qreal dialCallButtonSize() { return 80; }
    static qreal listAvatarSize() { return 40; }
    static qreal detailAvatarSize() { return 80; }
    static qreal emptyStateIconSize() { return 64; }
    static qreal searchResultsWidth() { return 460; }
    static qreal titleSize() { return 28; }
    static qreal bodySize() { return 15; }
    static int titleWeight() { return 700; }
    static qreal spacingXs() { return 4; }
    static qreal spacingSm() { return 8; }
    static qreal spacingMd() { return 12; }
    static qreal spacingLg() { return 16; }
    static qreal spacingXl() { return 24; }
    static qreal spacingXxl() { return 32; }
    static int fadeDuration() { return 150; }

    static GlassPanelSettings glassForm() { return {28, 32, 20, 0.88}; }
    static GlassPanelSettings glassConfirmation() { return {32, 32, 20, 0.88}; }
    static GlassPanelSettings glassInvalidLink() { return {24, 32, 20, 0.88}; }
    static GlassPanelSettings glassList() { return {0, 24, 16, 0.88}; }
    static GlassPanelSettings glassProfileGroup() { return {0, 22, 14, 0.9}; }
    static GlassPanelSettings glassSettingsCard() { return {0, 22, 14, 0.92}; }
    static GlassPanelSettings glassSheet() { return {16, 20, 10, 0.1}; }

Q_SIGNALS:
    void darkChanged();
    /// Every colour property (and `darkness`) may have changed.
    void colorsChanged();
    void compactChanged();

private:
    void applyDarkness(qreal darkness);

    qreal sized(qreal full, qreal compact) const { return m_compact ? compact : full; }

    bool m_dark;
    bool m_compact = false;
    qreal m_darkness;
    int m_switchDuration = defaultSwitchDuration;
    ThemePalette m_colors;
    QVariantAnimation m_switch;
};

} // namespace corvane
