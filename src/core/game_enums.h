// Enumerations shared across the game. The numbers are the values stored in preferences,
// authored in scenes and compared by the code, so they never change.
#pragma once

// Phase of the running level.
enum class eGAME_STATE : int {
    InitialDelay = 0,
    StartStation = 1,
    MiddleStation = 2,
    LastStation = 3,
    GamePlay = 4,
    LevelComplete = 5,
    LevelFailed = 6,
    Pause = 7,
    Station = 8,
    Crash = 9,
    Instruction = 10,
    ExitPopUp = 11,
    Share = 12,
    Rate = 13,
    Tutorial = 14,
    None = 15,
};

// Kind of scene now loaded.
enum class eCURRENT_SCENE : int {
    Menu = 0,
    TrainSelection = 1,
    LevelSelection = 2,
    GamePlay = 3,
};

// Front-end states: keys of the state registry and the state argument of the train store.
// 2 is unused.
enum class GAME_STATE : int {
    MAIN_MENU = 0,
    LOADING_PAGE = 1,
    SETTINGS_PAGE = 3,
    TRAIN_SELECTION = 4,
    MODE_SELECTION = 5,
    INGAME = 6,
    PAUSE_PAGE = 7,
    LEVEL_FAIL = 8,
    LEVEL_COMPLETE = 9,
};

// Tutorial instructions.
enum class e_INSTRUCTION_STATE : int {
    NoInstruction = 0,
    Accelration = 1,
    Break = 2,
    CameraButton = 3,
    CameraFreeHandMode = 4,
    CameraDriverMode = 5,
    Horn = 6,
    ChangeDirection_Left = 7,
    ChangeDirection_Right = 8,
    Speed = 9,
    XpPoints = 10,
    TimeForLevels = 11,
    SpeedLimit = 12,
    ChangeDirection = 13,
    Signals = 14,
    Reverse = 15,
};

// Kinds of tutorial trigger zones.
enum class e_INSTRUCTION_TRIGGER : int {
    SpeedTrigger = 0,
    ChangeDirectionLeft_Trigger = 1,
    ChangeDirectionRight_Trigger = 2,
    HornTrigger = 3,
    StationStopTrigger = 4,
    AITrainSignalTrigger = 5,
    NoTrigger = 6,
};

// Kinds of track zones.
enum class eTRIGGER_STATE : int {
    None = 0,
    SpeedLimiter = 1,
    Horn = 2,
    HornGateClose = 3,
    DirectionChangeEnable = 4,
    StationStop = 5,
    DirectionChangeDisable = 6,
    AITrainStart = 7,
    AICarStart = 8,
    TrainSignalAlert = 9,
    TrainSignalAlertExit = 10,
    LeftTrainStationTrigger = 11,
    RightTrainStationTrigger = 12,
    StaticCameraEntry = 13,
    StaticCameraExit = 14,
    TunnelStaticCameraEntry = 15,
    TunnelStaticCameraExit = 16,
    AICharacterStart = 17,
    MenuCameraChanger = 18,
    SnowEffectOn = 19,
    SnowEffectOff = 20,
    RainEffectOn = 21,
    RainEffectOff = 22,
    TrainSignalAlertMP = 23,
    TrainSignalAlertExitMP = 24,
};

// Camera views.
enum class e_CAMERA_MODE : int {
    InitialView = 0,
    FreeDoorView = 1,
    FreeHandView = 2,
    DriverView = 3,
    StationView = 4,
    CrashView = 5,
    LevelCompleteView = 6,
    BridgeView_1 = 7,
    TrainFullView = 8,
    FrontView = 9,
    OnPlaceView = 10,
};

// Which way the next junction can be switched.
enum class eDIRECTION_TO_CHANGE : int {
    None = 0,
    Left = 1,
    Right = 2,
};

// Signal aspects.
enum class e_TRAIN_SIGNAL : int {
    Red = 0,
    Green = 1,
    Yellow = 2,
};

// Pop-up state of the level selection page; 3 and 4 are unused.
enum class e_POPUP_STATE : int {
    Levels = 0,
    LevelDetails = 1,
    UnlockUsingStarsPopUp = 2,
    ratepop = 5,
    None = 6,
};

// Achievement identifiers of the games service.
enum class eACHIEVEMENTSTAG : int {
    Unlock_Level_6 = 0,
    Unlock_Level_11 = 1,
    Unlock_Level_16 = 2,
    Unlock_Level_21 = 3,
    Unlock_Level_26 = 4,
    Unlock_Level_31 = 5,
    Unlock_AllTrains = 6,
    Complete_All_Levels_With_3_Stars = 7,
    Collect_50_Stars = 8,
    Collect_100_Stars = 9,
};

// Direction of a UI motion effect.
enum class eMOVE_MODE : int {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
};

// Axis of a UI motion effect.
enum class CURRENT_AXIS : int {
    X_AXIS = 0,
    Y_AXIS = 1,
    Z_AXIS = 2,
};

// Events of the junction path follower.
enum class ITWEEN_EVENT : int {
    ON_COMPLETE = 0,
    LOOP = 1,
    ONCE = 2,
    REMOVE = 3,
};

// The stored and compared integer of any of these enumerations.
template <class E>
constexpr int EnumValue(E e) {
    return static_cast<int>(e);
}
