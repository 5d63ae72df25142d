// The identifiers of the window's controls: the window's own routing and
// the end-to-end test that drives it through them.
#pragma once

namespace config_ids {

enum Main : int {
    kProfileList = 100,
    kProfileName,
    kProfileAdd,
    kProfileRename,
    kProfileDuplicate,
    kProfileDelete,
    kProfileMakeCurrent,
    kLinkedProgram,
    kSwitchLock,
    kModeTabs,
    kKeyList,
    kEditKey,
    kEffectOn,
    kEffectKind,
    kEffectSpeed,
    kEffectColour,
    kScreenSaverOnly,
    kAgentOn,
    kOsdOn,
    kSave,
    kWriteToKeyboard,
    kProgress,
    kStatus,
    kImport,
    kExport,
    kBacklight,
};

enum Editor : int {
    kAction = 200,
    kPlayMode,
    kRepeatCount,
    kDelayMode,
    kFixedDelay,
    kRandomDelay,
    kPostDelay,
    kHoldKey,
    kProgram,
    kSteps,
    kText,
    kAddText,
    kDelayMs,
    kAddDelay,
    kDeleteStep,
    kStepUp,
    kStepDown,
    kOk,
    kCancel,
    kRecord,
    kShortcut,
    kAddShortcut,
    kStepKey,
    kStepDirection,
    kChangeStep,
};

}  // namespace config_ids
